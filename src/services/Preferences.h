#pragma once

// The user's application-wide preferences: seventeen switches, the appearance theme, the two nudge
// steps and the default look of newly drawn shapes and texts. Each lives in the settings store under
// "Pelto.pref." followed by its name; values are read once, at construction, and every assignment is
// written to the store at once and announced on the matching signal (even when the value is equal).
// Changes other programs make to the store while this object lives are not seen.
//
//     Preferences prefs(store);
//     prefs.set(Preferences::Switch::snapToObjects, false);
//     prefs.apply(editor);                       // the two snap switches reach the editor
//     prefs.applyDefaults(document, newLayer);   // a new shape takes the default look
//
// Numbers are finite: a stored nudge that is not a finite number above 0 reads as its default, and a
// nudge that is not finite is refused when set, so a non-finite step can never reach a document.
//
// One instance per process, owned by the application; tests make their own over their own store.
// Main thread only.

#include "core/coding/Enum.h"
#include "core/coding/Field.h"
#include "core/model/Effect.h"
#include "core/model/NodeID.h"
#include "core/model/Paint.h"
#include "core/model/StrokeProps.h"
#include "core/model/TextStyle.h"

#include <QObject>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace pelto {

class Document;
class Editor;
class SettingsStore;
struct Node;

class Preferences final : public QObject {
    Q_OBJECT
public:
    /// The switches, in their table order; each case's text is its property and key name.
    enum class Switch {
        snapToGeometry,
        snapToObjects,
        snapToPixelGrid,
        snapToLayoutGrids,
        keepToolSelected,
        highlightLayersOnHover,
        renameDuplicatedLayers,
        showDimensions,
        hideCanvasUIDuringChanges,
        flipWhileResizing,
        keyboardZoomsIntoSelection,
        invertZoomDirection,
        ctrlClickOpensContextMenu,
        useNumberKeysForOpacity,
        animateShaders,
        scrollWheelZoom,
        rightClickDragToPan,
    };

    enum class Theme { light, dark, system };

    /// The look a newly drawn shape takes (stored as a JSON object; every key is required).
    struct DefaultProperties {
        std::vector<Paint> fills;
        std::vector<Paint> strokes;
        StrokeProps stroke;
        std::vector<Effect> effects;
        double opacity = 1;

        bool operator==(const DefaultProperties&) const = default;
        template <class Self = DefaultProperties> static constexpr auto codingFields() {
            return std::tuple{field("fills", &Self::fills), field("strokes", &Self::strokes),
                              field("stroke", &Self::stroke), field("effects", &Self::effects),
                              field("opacity", &Self::opacity)};
        }
    };

    /// The look a newly created text takes: its character style and its fills (the text colour).
    struct DefaultText {
        TextStyle style;
        std::vector<Paint> fills;

        bool operator==(const DefaultText&) const = default;
        template <class Self = DefaultText> static constexpr auto codingFields() {
            return std::tuple{field("style", &Self::style), field("fills", &Self::fills)};
        }
    };

    static constexpr std::string_view keyPrefix = "Pelto.pref.";
    static constexpr double defaultSmallNudge = 1;
    static constexpr double defaultBigNudge = 10;
    /// The largest nudge kept, as the inspector's number fields allow: a larger stored or given nudge
    /// is brought down to it, so a damaged setting cannot throw the selection beyond any page.
    static constexpr double largestNudge = 100000;

    /// Reads every preference from `store`, which must outlive this object. A stored default look
    /// that decodes is written back in this program's form; one that does not is removed.
    explicit Preferences(SettingsStore& store, QObject* parent = nullptr);

    /// "Pelto.pref." followed by the switch's name.
    [[nodiscard]] static std::string key(Switch which);
    /// The value of a switch in a store that holds nothing for it.
    [[nodiscard]] static bool defaultValue(Switch which);
    /// The theme's title as menus show it ("Light", "Dark", "System").
    [[nodiscard]] static std::string_view title(Theme theme);

    [[nodiscard]] bool value(Switch which) const { return switches_[static_cast<std::size_t>(which)]; }
    void set(Switch which, bool value);

    [[nodiscard]] Theme theme() const { return theme_; }
    void setTheme(Theme theme);

    /// Points an arrow key moves the selection by; number fields without a unit step by it.
    [[nodiscard]] double smallNudge() const { return smallNudge_; }
    /// Stores any finite value (the nudge prompt writes only values above 0); refuses others.
    void setSmallNudge(double value);
    /// The same with the shift key held.
    [[nodiscard]] double bigNudge() const { return bigNudge_; }
    void setBigNudge(double value);

    [[nodiscard]] const std::optional<DefaultProperties>& defaultShape() const { return defaultShape_; }
    /// Nothing, or a value that cannot be encoded, removes the stored key; the value held here stays.
    void setDefaultShape(std::optional<DefaultProperties> value);
    [[nodiscard]] const std::optional<DefaultText>& defaultText() const { return defaultText_; }
    void setDefaultText(std::optional<DefaultText> value);

    /// Takes the look of `layer` as the default: a text layer with text data gives the default text
    /// (its base style and fills), any other layer the default shape.
    void setDefaultsFrom(const Node& layer);

    /// Gives a newly created layer the default look of its kind. Shapes (rectangle, ellipse, polygon,
    /// star, vector) take all five fields of the default shape. A line keeps its fills, takes the
    /// strokes and stroke settings only when the default has a stroke paint, and always the effects
    /// and opacity. A text keeps its characters and paragraph settings but takes the default style,
    /// unlinked from any shared text style, without per-range runs, and the default fills. Other kinds
    /// are left alone.
    void applyDefaults(Node& layer) const;
    /// `applyDefaults` on the stored layer `id` through the document's write path; false when there is
    /// no such layer or nothing changed.
    bool applyDefaults(Document& document, NodeID id) const;

    /// Carries the snap-to-pixel-grid and snap-to-objects switches into an editor; a switch that
    /// already matches is not assigned.
    void apply(Editor& editor) const;

    /// The store's Boolean reading of a value written by someone else: Booleans as they are, numbers
    /// other than 0, and the texts "true", "yes" and "1" in any letter case are true.
    [[nodiscard]] static bool booleanReading(const SettingsStore& store, const std::string& key);
    /// The store's reading of a number: a finite number, or a text that is one whole finite number.
    [[nodiscard]] static std::optional<double> numberReading(const SettingsStore& store,
                                                             const std::string& key);

Q_SIGNALS:
    void switchPublished(pelto::Preferences::Switch which, bool value);
    void themePublished(pelto::Preferences::Theme theme);
    void smallNudgePublished(double value);
    void bigNudgePublished(double value);
    void defaultShapePublished();
    void defaultTextPublished();

private:
    static constexpr std::size_t switchCount = 17;

    SettingsStore& store_;
    std::array<bool, switchCount> switches_{};
    Theme theme_ = Theme::system;
    double smallNudge_ = defaultSmallNudge;
    double bigNudge_ = defaultBigNudge;
    std::optional<DefaultProperties> defaultShape_;
    std::optional<DefaultText> defaultText_;
};

template <> struct EnumNames<Preferences::Switch> {
    static constexpr std::string_view typeName = "Preferences.Switch";
    static constexpr std::array<std::string_view, 17> names{"snapToGeometry",
                                                            "snapToObjects",
                                                            "snapToPixelGrid",
                                                            "snapToLayoutGrids",
                                                            "keepToolSelected",
                                                            "highlightLayersOnHover",
                                                            "renameDuplicatedLayers",
                                                            "showDimensions",
                                                            "hideCanvasUIDuringChanges",
                                                            "flipWhileResizing",
                                                            "keyboardZoomsIntoSelection",
                                                            "invertZoomDirection",
                                                            "ctrlClickOpensContextMenu",
                                                            "useNumberKeysForOpacity",
                                                            "animateShaders",
                                                            "scrollWheelZoom",
                                                            "rightClickDragToPan"};
};

template <> struct EnumNames<Preferences::Theme> {
    static constexpr std::string_view typeName = "Preferences.Theme";
    static constexpr std::array<std::string_view, 3> names{"light", "dark", "system"};
};

} // namespace pelto
