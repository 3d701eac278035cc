#include "services/Preferences.h"

#include "core/coding/Record.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "services/SettingsStore.h"

#include <QDebug>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace pelto {

namespace {

constexpr std::array<bool, 17> switchDefaults{
    true,  // snapToGeometry
    true,  // snapToObjects
    true,  // snapToPixelGrid
    true,  // snapToLayoutGrids
    false, // keepToolSelected
    true,  // highlightLayersOnHover
    true,  // renameDuplicatedLayers
    true,  // showDimensions
    true,  // hideCanvasUIDuringChanges
    true,  // flipWhileResizing
    true,  // keyboardZoomsIntoSelection
    false, // invertZoomDirection
    false, // ctrlClickOpensContextMenu
    true,  // useNumberKeysForOpacity
    true,  // animateShaders
    false, // scrollWheelZoom
    false, // rightClickDragToPan
};

std::string prefKey(std::string_view name) {
    return std::string(Preferences::keyPrefix) + std::string(name);
}

const std::string themeKey = prefKey("theme");
const std::string smallNudgeKey = prefKey("smallNudge");
const std::string bigNudgeKey = prefKey("bigNudge");
const std::string defaultShapeKey = prefKey("defaultShape");
const std::string defaultTextKey = prefKey("defaultText");

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// A stored default look: nothing when the key is missing, holds no data, or the data does not decode
/// (a missing key included).
template <class Look> std::optional<Look> readLook(const SettingsStore& store, const std::string& key) {
    const std::optional<SettingData> data = store.data(key);
    if (!data)
        return std::nullopt;
    try {
        return decodeJson<Look>(parseJson(data->bytes));
    } catch (const Error&) {
        return std::nullopt;
    }
}

/// Writes a default look as JSON data; nothing, or a look that cannot be encoded (a number that is not
/// finite), removes the key.
template <class Look>
void saveLook(SettingsStore& store, const std::string& key, const std::optional<Look>& look) {
    if (look) {
        try {
            store.set(key, SettingData{writeJson(encodeJson(*look))});
            return;
        } catch (const Error& e) {
            qWarning("Pelto preferences: the default look could not be stored: %s", e.what());
        }
    }
    store.remove(key);
}

bool isShapeKind(NodeKind kind) {
    switch (kind) {
    case NodeKind::rectangle:
    case NodeKind::ellipse:
    case NodeKind::polygon:
    case NodeKind::star:
    case NodeKind::vector:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- Construction and stored forms

Preferences::Preferences(SettingsStore& store, QObject* parent) : QObject(parent), store_(store) {
    for (std::size_t i = 0; i < switchCount; ++i) {
        const std::string name = key(static_cast<Switch>(i));
        switches_[i] = store_.contains(name) ? booleanReading(store_, name) : switchDefaults[i];
    }
    // A theme text of no known case reads as "system" but stays stored until the theme is next set.
    if (const std::optional<std::string> text = store_.string(themeKey))
        theme_ = fromString<Theme>(*text).value_or(Theme::system);
    const auto nudge = [&](const std::string& name, double fallback) {
        const std::optional<double> stored = numberReading(store_, name);
        return stored && *stored > 0 ? *stored : fallback;
    };
    smallNudge_ = nudge(smallNudgeKey, defaultSmallNudge);
    bigNudge_ = nudge(bigNudgeKey, defaultBigNudge);
    // Written back at once: a readable look in this program's form, an unreadable one removed.
    defaultShape_ = readLook<DefaultProperties>(store_, defaultShapeKey);
    saveLook(store_, defaultShapeKey, defaultShape_);
    defaultText_ = readLook<DefaultText>(store_, defaultTextKey);
    saveLook(store_, defaultTextKey, defaultText_);
}

std::string Preferences::key(Switch which) {
    return prefKey(toString(which));
}

bool Preferences::defaultValue(Switch which) {
    return switchDefaults[static_cast<std::size_t>(which)];
}

std::string_view Preferences::title(Theme theme) {
    switch (theme) {
    case Theme::light:
        return "Light";
    case Theme::dark:
        return "Dark";
    case Theme::system:
        break;
    }
    return "System";
}

bool Preferences::booleanReading(const SettingsStore& store, const std::string& key) {
    const std::optional<SettingValue> value = store.value(key);
    if (!value)
        return false;
    if (const bool* flag = value->as<bool>())
        return *flag;
    if (const std::optional<double> number = store.number(key))
        return *number != 0;
    if (const std::string* text = value->as<std::string>()) {
        const std::string word = lowered(*text);
        return word == "true" || word == "yes" || word == "1";
    }
    return false;
}

std::optional<double> Preferences::numberReading(const SettingsStore& store, const std::string& key) {
    if (const std::optional<double> number = store.number(key))
        return number;
    const std::optional<std::string> text = store.string(key);
    if (!text || text->empty())
        return std::nullopt;
    double parsed = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, parsed);
    if (error != std::errc() || stop != end || !std::isfinite(parsed))
        return std::nullopt;
    return parsed;
}

// ---- Writing

void Preferences::set(Switch which, bool value) {
    switches_[static_cast<std::size_t>(which)] = value;
    Q_EMIT switchPublished(which, value);
    store_.set(key(which), value);
}

void Preferences::setTheme(Theme theme) {
    theme_ = theme;
    Q_EMIT themePublished(theme);
    store_.set(themeKey, std::string(toString(theme)));
}

void Preferences::setSmallNudge(double value) {
    if (!std::isfinite(value)) {
        qWarning("Pelto preferences: a nudge of %f points was refused.", value);
        return;
    }
    smallNudge_ = value;
    Q_EMIT smallNudgePublished(value);
    store_.set(smallNudgeKey, value);
}

void Preferences::setBigNudge(double value) {
    if (!std::isfinite(value)) {
        qWarning("Pelto preferences: a nudge of %f points was refused.", value);
        return;
    }
    bigNudge_ = value;
    Q_EMIT bigNudgePublished(value);
    store_.set(bigNudgeKey, value);
}

void Preferences::setDefaultShape(std::optional<DefaultProperties> value) {
    defaultShape_ = std::move(value);
    Q_EMIT defaultShapePublished();
    saveLook(store_, defaultShapeKey, defaultShape_);
}

void Preferences::setDefaultText(std::optional<DefaultText> value) {
    defaultText_ = std::move(value);
    Q_EMIT defaultTextPublished();
    saveLook(store_, defaultTextKey, defaultText_);
}

void Preferences::setDefaultsFrom(const Node& layer) {
    if (layer.kind == NodeKind::text && layer.text) {
        setDefaultText(DefaultText{(*layer.text)->style, *layer.fills});
        return;
    }
    setDefaultShape(
        DefaultProperties{*layer.fills, *layer.strokes, layer.stroke, *layer.effects, layer.opacity});
}

// ---- Carrying preferences into layers and editors

void Preferences::applyDefaults(Node& layer) const {
    if (isShapeKind(layer.kind)) {
        if (!defaultShape_)
            return;
        layer.fills = defaultShape_->fills;
        layer.strokes = defaultShape_->strokes;
        layer.stroke = defaultShape_->stroke;
        layer.effects = defaultShape_->effects;
        layer.opacity = defaultShape_->opacity;
    } else if (layer.kind == NodeKind::line) {
        if (!defaultShape_)
            return;
        if (!defaultShape_->strokes.empty()) {
            layer.strokes = defaultShape_->strokes;
            layer.stroke = defaultShape_->stroke;
        }
        layer.effects = defaultShape_->effects;
        layer.opacity = defaultShape_->opacity;
    } else if (layer.kind == NodeKind::text) {
        if (!defaultText_ || !layer.text)
            return;
        TextData& text = layer.text->write();
        text.style = defaultText_->style;
        text.style.styleID.reset();
        text.runs.clear();
        // The layer's link to a shared text style goes with the style's own: a link left behind would
        // put the shared style back over the default at the style's next change.
        layer.textStyle.reset();
        layer.fills = defaultText_->fills;
    }
}

bool Preferences::applyDefaults(Document& document, NodeID id) const {
    return document.mutate(id, [&](Node& layer) { applyDefaults(layer); });
}

void Preferences::apply(Editor& editor) const {
    editor.setSnapToPixelGrid(value(Switch::snapToPixelGrid));
    editor.setSnapToObjects(value(Switch::snapToObjects));
}

} // namespace pelto
