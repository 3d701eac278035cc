#include "ui/prototype/PrototypeSettingsView.h"

#include "core/model/Paint.h"
#include "editor/Editor.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PaintField.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"
#include "ui/prototype/DevicePresets.h"
#include "ui/prototype/DeviceThumbnail.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace pelto {
namespace prototypesettings {

/// One flow of the page: its name, and a play button that shows under the pointer; a click selects
/// the flow's starting frame.
class FlowRow final : public ClickArea {
public:
    FlowRow(Editor& editor, PrototypeSettingsSnapshot::Flow flow, QWidget* parent)
        : ClickArea(parent), editor_(editor), flow_(std::move(flow)) {
        setFixedHeight(32);
        const QString name = QString::fromStdString(flow_.name);
        setToolTip((QStringLiteral("Select the starting frame of ") + name).toHtmlEscaped());
        play_ = new IconButton({.symbol = QStringLiteral("play-filled"),
                                .help = (QStringLiteral("Present ") + name).toHtmlEscaped(),
                                .size = 32,
                                .action = [this] { PrototypeTabEdits::presentFlow(editor_, flow_.id); }},
                               this);
        // Drawn only under the pointer, but always there to be clicked.
        fade_ = new QGraphicsOpacityEffect(play_);
        fade_->setOpacity(0);
        play_->setGraphicsEffect(fade_);
    }
    IconButton& play() const { return *play_; }

protected:
    void resizeEvent(QResizeEvent*) override { play_->setGeometry(width() - 32, 0, 32, 32); }
    void enterEvent(QEnterEvent* e) override {
        ClickArea::enterEvent(e);
        fade_->setOpacity(1);
        update();
    }
    void leaveEvent(QEvent* e) override {
        ClickArea::leaveEvent(e);
        fade_->setOpacity(0);
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        if (isHovering()) {
            p.setPen(Qt::NoPen);
            p.setBrush(DS::Color::field.resolve(look));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        p.setFont(DS::Font::body().font());
        p.setPen((isHovering() ? DS::Color::text : DS::Color::textSecondary).resolve(look));
        const QFontMetrics metrics(p.font());
        const int room = std::max(0, width() - 8 - 4 - 32);
        // A flow's name is the document's text: drawn as it is, cut to the room.
        p.drawText(QRect(8, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   metrics.elidedText(QString::fromStdString(flow_.name), Qt::ElideRight, room));
    }
    void clicked() override { editor_.select(std::optional<NodeID>(flow_.id)); }

private:
    Editor& editor_;
    PrototypeSettingsSnapshot::Flow flow_;
    IconButton* play_;
    QGraphicsOpacityEffect* fade_;
};

} // namespace prototypesettings

using namespace prototypesettings;

struct PrototypeSettingsView::Shape {
    bool frame = false;
    bool custom = false;
    std::vector<PrototypeSettingsSnapshot::Flow> flows;
    bool operator==(const Shape&) const = default;
};

PrototypeSettingsView::PrototypeSettingsView(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                                             std::shared_ptr<EditorClock> clock, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(&overlays), clock_(std::move(clock)) {
    model_ = std::make_unique<Derived<PrototypeSettingsSnapshot>>(
        editor_, DerivedTriggers{.on = {EditorTick::revision, EditorTick::page}},
        [](const Editor& e) { return PrototypeSettingsSnapshot::make(e); });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    connect(model_.get(), &DerivedBase::valueChanged, this, [this] { refresh(); });
    build();
}

PrototypeSettingsView::~PrototypeSettingsView() {
    if (picker_)
        picker_->setPresented(false);
}

const PrototypeSettingsSnapshot& PrototypeSettingsView::snapshot() const {
    return model_->value();
}

void PrototypeSettingsView::keep(const QString& role, std::size_t index, QWidget* widget) {
    controls_.emplace_back(role, index, widget);
}

QWidget* PrototypeSettingsView::control(const QString& role, std::size_t index) const {
    for (const auto& [r, i, w] : controls_)
        if (r == role && i == index && w)
            return w;
    return nullptr;
}

bool PrototypeSettingsView::pickerOpen() const {
    return picker_ && picker_->isPresented();
}

void PrototypeSettingsView::setPickerOpen(bool open) {
    if (picker_)
        picker_->setPresented(open);
    for (const auto& update : updaters_)
        update(model_->value());
}

void PrototypeSettingsView::refresh() {
    const PrototypeSettingsSnapshot& s = model_->value();
    const Shape next{s.hasDeviceFrame(), s.device.preset == "Custom size", s.flows};
    if (!shape_ || !(*shape_ == next)) {
        build();
        return;
    }
    for (const auto& update : updaters_)
        update(s);
}

void PrototypeSettingsView::build() {
    const bool wasOpen = pickerOpen();
    if (picker_)
        picker_->setPresented(false);
    picker_ = nullptr;
    updaters_.clear();
    controls_.clear();
    if (body_) {
        column_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column_->addWidget(body_);
    const PrototypeSettingsSnapshot& s = model_->value();
    shape_ = std::make_unique<Shape>(Shape{s.hasDeviceFrame(), s.device.preset == "Custom size", s.flows});

    auto* settings = new InspectorSection({.title = QStringLiteral("Prototype settings")}, [this, &s]() -> QWidget* {
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        using DeviceField = ProtoMenuField<QString>;
        auto* device = new DeviceField(menus_, {});
        const auto fillDevice = [this](DeviceField& field, const PrototypeSettingsSnapshot& snap) {
            const QString preset = QString::fromStdString(snap.device.preset);
            const NodeID page = snap.page;
            field.setOptions({.title = preset,
                              .options = PrototypeSettingsEdits::deviceOptions(),
                              .selection = preset,
                              .onSelect = [this, page](const QString& name) {
                                  PrototypeSettingsEdits::chooseDevice(editor_, page, name.toStdString());
                              }});
        };
        fillDevice(*device, s);
        keep(QStringLiteral("device"), 0, device);
        rows->addWidget(device);
        updaters_.push_back([device, fillDevice](const PrototypeSettingsSnapshot& snap) { fillDevice(*device, snap); });

        if (s.hasDeviceFrame()) {
            auto* line = new QWidget(content);
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            using ModelField = ProtoMenuField<QString>;
            auto* model = new ModelField(menus_, {});
            const auto fillModel = [this](ModelField& field, const PrototypeSettingsSnapshot& snap) {
                std::vector<ProtoMenuOption<QString>> options;
                for (const std::string& m : DevicePresets::models(snap.device.preset))
                    options.push_back({QString::fromStdString(m), QString::fromStdString(m)});
                const NodeID page = snap.page;
                field.setOptions({.title = QString::fromStdString(snap.device.model),
                                  .options = std::move(options),
                                  .selection = QString::fromStdString(snap.device.model),
                                  .onSelect = [this, page](const QString& name) {
                                      PrototypeSettingsEdits::chooseModel(editor_, page, name.toStdString());
                                  }});
            };
            fillModel(*model, s);
            keep(QStringLiteral("model"), 0, model);
            h->addWidget(model, 1);
            const NodeID page = s.page;
            auto* orientation = new SegmentedIcons<bool>(
                {{false, QStringLiteral("aspect-ratio-3-4"), QStringLiteral("Portrait")},
                 {true, QStringLiteral("square-placeholder"), QStringLiteral("Landscape")}},
                s.device.landscape,
                [this, page](bool landscape) { PrototypeSettingsEdits::chooseOrientation(editor_, page, landscape); });
            orientation->setFixedWidth(72);
            keep(QStringLiteral("orientation"), 0, orientation);
            h->addWidget(orientation);
            rows->addWidget(line);
            updaters_.push_back([model, orientation, fillModel](const PrototypeSettingsSnapshot& snap) {
                fillModel(*model, snap);
                orientation->setSelection(snap.device.landscape);
            });
        }
        if (s.hasDeviceFrame() && s.device.preset == "Custom size") {
            auto* line = new QWidget(content);
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            const NodeID page = s.page;
            const auto options = [](QString label, double value, std::function<void(const NumberEdit&)> edit) {
                NumberField::Options o;
                o.value = value;
                o.label = std::move(label);
                o.range = {1, 10000};
                o.step = 1;
                o.precision = 0;
                o.placeholder = QStringLiteral("Mixed");
                o.onEdit = std::move(edit);
                return o;
            };
            auto* w = new NumberField(options(QStringLiteral("W"), s.device.size.width, [this, page](const NumberEdit& e) {
                PrototypeSettingsEdits::editWidth(editor_, page, e);
            }));
            auto* hField = new NumberField(options(QStringLiteral("H"), s.device.size.height,
                                                   [this, page](const NumberEdit& e) {
                                                       PrototypeSettingsEdits::editHeight(editor_, page, e);
                                                   }));
            keep(QStringLiteral("width"), 0, w);
            keep(QStringLiteral("height"), 0, hField);
            h->addWidget(w, 1);
            h->addWidget(hField, 1);
            rows->addWidget(line);
            updaters_.push_back([w, hField](const PrototypeSettingsSnapshot& snap) {
                w->setValue(snap.device.size.width);
                hField->setValue(snap.device.size.height);
            });
        }

        // The background: one paint field, its swatch opening the picker, its hex text editable;
        // no opacity, since the stored background is always opaque.
        auto* field = new PaintField({}, nullptr, content);
        field->setToolTip(QStringLiteral("Presentation background"));
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        keep(QStringLiteral("background"), 0, field);
        keep(QStringLiteral("swatch"), 0, &field->swatch());
        rows->addWidget(field);
        const NodeID page = s.page;
        const auto showBackground = [this, field, page](const PrototypeSettingsSnapshot& snap) {
            const RGBA colour = snap.device.background;
            PaintField::Options o;
            o.paint = Paint::solid(colour.withAlpha(1), 1);
            o.label = PaintField::Label::hex(QString::fromStdString(colour.hex()), [this, page](const QString& text) {
                PrototypeSettingsEdits::setBackground(editor_, page, text);
            });
            o.swatchActive = pickerOpen();
            o.onSwatch = [this] { setPickerOpen(!pickerOpen()); };
            field->setOptions(std::move(o));
        };
        showBackground(s);
        keep(QStringLiteral("hex"), 0, field->hexField());
        updaters_.push_back(showBackground);
        if (overlays_) {
            picker_ = new OverlayHost(*overlays_, *field, PaintEditor::width, OverlayPlacement::leftOfColumn);
            picker_->content = [this]() -> std::unique_ptr<QWidget> {
                PaintAccess access;
                access.get = [this]() -> std::optional<Paint> {
                    const std::optional<Node> pageNode = editor_.pageNode();
                    const RGBA color = pageNode && pageNode->prototypeDevice ? (*pageNode->prototypeDevice)->background
                                                                             : RGBA::black();
                    return Paint::solid(color, 1);
                };
                access.set = [this](NumberEdit::Phase phase, const PaintAccess::Mutation& change) {
                    const std::optional<Node> pageNode = editor_.pageNode();
                    if (!pageNode)
                        return;
                    const RGBA color =
                        pageNode->prototypeDevice ? (*pageNode->prototypeDevice)->background : RGBA::black();
                    Paint paint = Paint::solid(color, 1);
                    change(paint);
                    const RGBA chosen = paint.color.withAlpha(1);
                    PrototypeSettingsEdits::setDevice(editor_, pageNode->id, "Prototype background", phase,
                                                      [chosen](PrototypeDevice& d) { d.background = chosen; });
                };
                return std::make_unique<PaintEditor>(editor_, menus_, overlays_.data(), ScreenColorSampler::platform(),
                                                     PaintEditor::Options{.access = std::move(access),
                                                                          .solidOnly = true,
                                                                          .allowsVariable = false,
                                                                          .title = QStringLiteral("Background")});
            };
            picker_->onPresentedChanged = [this](bool) {
                for (const auto& update : updaters_)
                    update(model_->value());
            };
        }
        if (s.hasDeviceFrame()) {
            auto* thumbnail = new DeviceThumbnail(s.device, content);
            keep(QStringLiteral("thumbnail"), 0, thumbnail);
            rows->addWidget(thumbnail);
            updaters_.push_back([thumbnail](const PrototypeSettingsSnapshot& snap) { thumbnail->setDevice(snap.device); });
        }
        return content;
    });
    column->addWidget(settings);

    auto* flows = new InspectorSection({.title = QStringLiteral("Flows"), .isEmpty = s.flows.empty()}, [this, &s]() -> QWidget* {
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (std::size_t i = 0; i < s.flows.size(); ++i) {
            auto* row = new FlowRow(editor_, s.flows[i], content);
            keep(QStringLiteral("flow"), i, row);
            keep(QStringLiteral("play"), i, &row->play());
            rows->addWidget(row);
        }
        return content;
    });
    column->addWidget(flows);
    column->addStretch(1); // taller than its sections: the room goes below them
    if (wasOpen && picker_)
        picker_->setPresented(true);
}

} // namespace pelto
