#include "ui/inspector/AppearanceSection.h"

#include "commands/Setters.h"
#include "core/model/BindingKey.h"
#include "editor/Editor.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/FieldBinding.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/Sliders.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/inspector/GeometryEditing.h"
#include "ui/inspector/ThemeModeControls.h"

#include <QMenu>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace pelto {
namespace {

double& cornerOf(CornerRadii& r, int corner) {
    switch (corner) {
    case 0:
        return r.topLeft;
    case 1:
        return r.topRight;
    case 2:
        return r.bottomRight;
    default:
        return r.bottomLeft;
    }
}

double cornerValue(CornerRadii r, int corner) {
    return cornerOf(r, corner);
}

constexpr std::string_view cornerKeys[] = {BindKey::topLeftRadius, BindKey::topRightRadius,
                                           BindKey::bottomRightRadius, BindKey::bottomLeftRadius};

void clearRadiusBindings(Node& n) {
    GeometryEditing::unbind(n, {BindKey::cornerRadius, BindKey::topLeftRadius, BindKey::topRightRadius,
                                BindKey::bottomRightRadius, BindKey::bottomLeftRadius});
}

NumberField* radiusNumber(QString help, std::function<void(const NumberEdit&)> onEdit) {
    auto* f = new NumberField({.range = {0, 1e6},
                               .step = 1,
                               .precision = 2,
                               .placeholder = QStringLiteral("Mixed"),
                               .help = std::move(help),
                               .onEdit = std::move(onEdit)});
    f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return f;
}

/// The "iOS" text button: accent coloured while the smoothing is exactly 0.6.
class PresetText final : public ClickArea {
public:
    explicit PresetText(std::function<void()> action) : action_(std::move(action)) {
        setFixedSize(32, 32);
        setToolTip(QStringLiteral("iOS corner smoothing (60%)"));
    }
    void setLit(bool lit) {
        lit_ = lit;
        update();
    }
    [[nodiscard]] bool isLit() const { return lit_; }

protected:
    void clicked() override {
        if (action_) {
            action_();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(DS::Font::small().font());
        p.setPen((lit_ ? DS::Color::accent : DS::Color::textSecondary).resolve(appearanceOf(palette())));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("iOS"));
    }

private:
    std::function<void()> action_;
    bool lit_ = false;
};

/// A number binding over the selection for `key`, named by what the folded layers share.
FieldBinding numberBinding(Editor& editor, std::string_view key, const DesignSnapshot::Bound& bound) {
    return FieldBinding(editor, std::string(key), bound, VariableType::number);
}

} // namespace

bool AppearanceSection::carriesCorners(NodeKind kind) {
    switch (kind) {
    case NodeKind::frame:
    case NodeKind::section:
    case NodeKind::component:
    case NodeKind::componentSet:
    case NodeKind::instance:
    case NodeKind::rectangle:
    case NodeKind::polygon:
    case NodeKind::star:
    case NodeKind::vector:
    case NodeKind::booleanOperation:
        return true;
    default:
        return false;
    }
}

AppearanceSection::AppearanceSection(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                                     QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(overlays) {
    setObjectName(QStringLiteral("AppearanceSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    themeRows_ = new ThemeModeRow(SectionContext{editor_, menus_, overlays_});
    themeRows_->hide();
    rows->addWidget(themeRows_);
    opacity_ = new NumberField({.unit = QStringLiteral("%"),
                                .range = {0, 100},
                                .step = 1,
                                .precision = 1,
                                .placeholder = QStringLiteral("Mixed"),
                                .help = QStringLiteral("Opacity"),
                                .onEdit = [this](const NumberEdit& e) { editOpacity(e); }});
    opacity_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    radius_ = radiusNumber(QStringLiteral("Corner radius"), [this](const NumberEdit& e) { editAllCorners(e); });
    cornersButton_ = new IconButton({.symbol = QStringLiteral("focus"), .help = QStringLiteral("Individual corners"), .size = 32});
    rows->addWidget(new Row2({QStringLiteral("Opacity"), QStringLiteral("Corner radius")}, opacity_, radius_, cornersButton_));

    cornerRows_ = new QWidget;
    auto* cornerLayout = new QVBoxLayout(cornerRows_);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    cornerLayout->setSpacing(8);
    const char* captions[] = {"Top left", "Top right", "Bottom right", "Bottom left"};
    for (int i = 0; i < 4; ++i) {
        corners_[i] = radiusNumber(QString::fromUtf8(captions[i]) + QStringLiteral(" radius"),
                                   [this, i](const NumberEdit& e) { editCorner(e, i); });
    }
    cornerLayout->addWidget(new Row2({QStringLiteral("Top left"), QStringLiteral("Top right")}, corners_[0], corners_[1]));
    cornerLayout->addWidget(new Row2({QStringLiteral("Bottom left"), QStringLiteral("Bottom right")}, corners_[3], corners_[2]));
    auto* smoothingRow = new QWidget;
    auto* smoothingLayout = new QHBoxLayout(smoothingRow);
    smoothingLayout->setContentsMargins(0, 0, 0, 0);
    smoothingLayout->setSpacing(8);
    smoothing_ = new SliderRow({.title = QStringLiteral("Smoothing"),
                                .unit = QStringLiteral("%"),
                                .scale = 100,
                                .fieldWidth = 48,
                                .onEdit = [this](const NumberEdit& e) { editSmoothing(e); }});
    smoothingLayout->addWidget(smoothing_, 1);
    ios_ = new PresetText([this] { smoothingPreset(); });
    smoothingLayout->addWidget(ios_);
    cornerLayout->addWidget(smoothingRow);
    rows->addWidget(cornerRows_);

    section_ = new InspectorSection(
        {.title = QStringLiteral("Appearance")}, [content] { return content; },
        [this] {
            auto* accessory = new QWidget;
            auto* row = new QHBoxLayout(accessory);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            themeMode_ = new ThemeModeButton(SectionContext{editor_, menus_, overlays_}, false);
            themeMode_->setRecord(modes_);
            row->addWidget(themeMode_);
            visibility_ = new IconButton({.symbol = QStringLiteral("eye-open"), .size = 32});
            blend_ = new IconMenu(menus_, QStringLiteral("drop"), QStringLiteral("Blend mode"), {});
            row->addWidget(visibility_);
            row->addWidget(blend_);
            accessory_ = accessory;
            fitAccessory();
            return accessory;
        });
    outer->addWidget(section_);
    refresh();
}

void AppearanceSection::setRecord(const DesignSnapshot::Appearance& s, const DesignSnapshot::Modes& modes) {
    s_ = s;
    if (!(modes == modes_)) {
        modes_ = modes;
        themeRows_->setRecord(modes_);
        themeRows_->setVisible(themeRows_->rowCount() > 0);
        if (themeMode_) {
            themeMode_->setRecord(modes_);
            fitAccessory();
            section_->setOptions(section_->options());
        }
    }
    refresh();
}

void AppearanceSection::fitAccessory() {
    // The header places its accessory by size hint, which a hidden column does not keep current: the
    // width is set outright, one 32-point button more while the theme-mode button shows.
    if (accessory_ && themeMode_) {
        accessory_->setFixedSize(themeMode_->isVisibleTo(accessory_) ? 96 : 64, 32);
    }
}

void AppearanceSection::refresh() {
    if (visibility_) {
        const bool hidden = s_.visible.value() == false;
        visibility_->setOptions({.symbol = hidden ? QStringLiteral("eye-slash") : QStringLiteral("eye-open"),
                                 .help = QStringLiteral("Show / hide  Shift+Ctrl+H"),
                                 .size = 32,
                                 .action = [this] { commands::toggleVisibility(editor_); }});
    }
    if (blend_) {
        const QString name = s_.blend.value() ? QString::fromUtf8(displayName(*s_.blend.value()).data(),
                                                                   qsizetype(displayName(*s_.blend.value()).size()))
                                              : QStringLiteral("Mixed");
        blend_->button().setToolTip(QStringLiteral("Blend mode: ") + name);
        blend_->entries = [this]() {
            std::vector<std::optional<DarkMenu::Item>> out;
            for (int m = int(BlendMode::passThrough); m <= int(BlendMode::luminosity); ++m) {
                const auto mode = BlendMode(m);
                if (mode == BlendMode::darken || mode == BlendMode::lighten || mode == BlendMode::overlay ||
                    mode == BlendMode::difference || mode == BlendMode::hue) {
                    out.emplace_back(std::nullopt);
                }
                const std::string_view title = displayName(mode);
                out.push_back(DarkMenu::Item{.title = QString::fromUtf8(title.data(), qsizetype(title.size())),
                                             .checked = s_.blend.value() == mode,
                                             .action = [this, mode] {
                                                 editor_.update("Blend mode", std::nullopt,
                                                                [mode](Node& n) { n.blendMode = mode; });
                                             }});
            }
            return out;
        };
    }
    NumberField::Options oo = opacity_->options();
    oo.value = s_.opacity.value();
    oo.bind = numberBinding(editor_, BindKey::opacity, s_.bound);
    oo.menus = &menus_;
    oo.overlays = &overlays_;
    opacity_->setOptions(std::move(oo));

    NumberField::Options ro = radius_->options();
    const auto& radii = s_.corners.value();
    if (s_.supportsCorners) {
        const bool equal = radii && radii->topLeft == radii->topRight && radii->topLeft == radii->bottomRight &&
                           radii->topLeft == radii->bottomLeft;
        ro.value = equal ? std::optional(radii->topLeft) : std::nullopt;
        ro.range = {0, 1e6};
        ro.help = QStringLiteral("Corner radius");
        ro.isEnabled = true;
        ro.onEdit = [this](const NumberEdit& e) { editAllCorners(e); };
        ro.bind = numberBinding(editor_, BindKey::cornerRadius, s_.bound);
        ro.menus = &menus_;
        ro.overlays = &overlays_;
    } else {
        ro.bind = std::nullopt;
        ro.value = 0;
        ro.range = {-1e9, 1e9};
        ro.help = QStringLiteral("Corner radius does not apply to this layer");
        ro.isEnabled = false;
        ro.onEdit = [](const NumberEdit&) {};
    }
    radius_->setOptions(std::move(ro));
    cornersButton_->setOptions({.symbol = QStringLiteral("focus"),
                                .help = QStringLiteral("Individual corners"),
                                .isOn = cornersExpanded_,
                                .size = 32,
                                .isEnabled = s_.supportsCorners,
                                .action = [this] {
                                    cornersExpanded_ = !cornersExpanded_;
                                    refresh();
                                }});
    cornerRows_->setVisible(s_.supportsCorners && cornersExpanded_);
    for (int i = 0; i < 4; ++i) {
        NumberField::Options co = corners_[i]->options();
        co.value = radii ? std::optional(cornerValue(*radii, i)) : std::nullopt;
        co.bind = numberBinding(editor_, cornerKeys[i], s_.bound);
        co.menus = &menus_;
        co.overlays = &overlays_;
        corners_[i]->setOptions(std::move(co));
    }
    smoothing_->setValue(s_.smoothing.value().value_or(0));
    static_cast<PresetText*>(ios_)->setLit(s_.smoothing.value() == 0.6);
    section_->setOptions(section_->options());
}

void AppearanceSection::editSmoothing(const NumberEdit& edit) {
    GeometryEditing::applyLive(editor_, "Corner smoothing", edit.phase, [&edit](Node& n) {
        if (carriesCorners(n.kind)) {
            const double next = edit(n.cornerSmoothing);
            n.cornerSmoothing = next > 0 ? std::min(next, 1.0) : 0;
        }
    });
}

void AppearanceSection::smoothingPreset() {
    editor_.update("Corner smoothing", std::nullopt, [](Node& n) {
        if (carriesCorners(n.kind)) {
            n.cornerSmoothing = 0.6;
        }
    });
}

void AppearanceSection::editOpacity(const NumberEdit& edit) {
    GeometryEditing::applyLive(editor_, "Opacity", edit.phase, [&edit](Node& n) {
        const double next = edit(n.opacity * 100) / 100;
        n.opacity = next > 0 ? std::min(next, 1.0) : 0;
        GeometryEditing::unbind(n, {BindKey::opacity});
    });
}

void AppearanceSection::editAllCorners(const NumberEdit& edit) {
    GeometryEditing::applyLive(editor_, "Corner radius", edit.phase, [&edit](Node& n) {
        if (!carriesCorners(n.kind)) {
            return;
        }
        n.corners = CornerRadii::all(GeometryEditing::nonNegative(edit(n.corners.topLeft)));
        clearRadiusBindings(n);
    });
}

void AppearanceSection::editCorner(const NumberEdit& edit, int corner) {
    GeometryEditing::applyLive(editor_, "Corner radius", edit.phase, [&edit, corner](Node& n) {
        if (!carriesCorners(n.kind)) {
            return;
        }
        double& r = cornerOf(n.corners, corner);
        r = GeometryEditing::nonNegative(edit(r));
        GeometryEditing::unbind(n, {cornerKeys[corner], BindKey::cornerRadius});
    });
}

} // namespace pelto
