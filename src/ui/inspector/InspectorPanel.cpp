#include "ui/inspector/InspectorPanel.h"

#include "editor/Editor.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/SelectionFill.h"
#include "ui/inspector/VariablesWindow.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"
#include "ui/prototype/PrototypeTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pelto {
namespace {

/// A tab of the column: its title on the field fill when current; the whole rectangle is the target.
class TabButton final : public ClickArea {
public:
    TabButton(QString title, std::function<void()> action, QWidget* parent)
        : ClickArea(parent), title_(std::move(title)), action_(std::move(action)) {
        setFixedHeight(32);
        setFixedWidth(QFontMetrics(DS::Font::bodyStrong().font()).horizontalAdvance(title_) + 16);
    }
    void setCurrent(bool current) {
        if (current != current_) {
            current_ = current;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        if (current_) {
            p.setPen(Qt::NoPen);
            p.setBrush(DS::Color::field.resolve(look));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        p.setFont(DS::Font::bodyStrong().font());
        p.setPen((current_ ? DS::Color::text : DS::Color::textSecondary).resolve(look));
        p.drawText(rect(), Qt::AlignCenter, title_);
    }
    void clicked() override {
        if (action_) {
            action_();
        }
    }

private:
    QString title_;
    std::function<void()> action_;
    bool current_ = false;
};

/// A horizontal hairline in the border colour.
class Hairline final : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), DS::Color::border.resolve(appearanceOf(palette())));
    }
};

/// One fill of the selection in the fill section's place, until that section lands: a chip and the
/// paint's colour or kind; a click opens the paint editor on it.
class FillRow final : public ClickArea {
public:
    FillRow(std::function<void()> action, QWidget* parent) : ClickArea(parent), action_(std::move(action)) {
        setFixedHeight(32);
        setCursor(Qt::PointingHandCursor);
    }
    void setPaint(const Paint& paint) {
        paint_ = paint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        if (isHovering()) {
            p.setPen(Qt::NoPen);
            p.setBrush(DS::Color::fieldHover.resolve(look));
            p.drawRoundedRect(QRectF(rect()).adjusted(8, 0, -8, 0), 8, 8);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(DS::Color::field.resolve(look));
            p.drawRoundedRect(QRectF(rect()).adjusted(16, 0, -16, 0), 8, 8);
        }
        ColorChip::paint(p, QRectF(24, 8, 16, 16), paint_, nullptr, false, look);
        QString label;
        switch (paint_.kind) {
        case PaintKind::solid:
            label = QString::fromStdString(paint_.color.hex());
            break;
        case PaintKind::image:
        case PaintKind::pattern:
            label = QStringLiteral("Image");
            break;
        default:
            label = paint_.kind == PaintKind::linearGradient    ? QStringLiteral("Linear")
                    : paint_.kind == PaintKind::radialGradient  ? QStringLiteral("Radial")
                    : paint_.kind == PaintKind::angularGradient ? QStringLiteral("Angular")
                                                                : QStringLiteral("Diamond");
        }
        p.setFont(DS::Font::body().font());
        p.setPen(DS::Color::text.resolve(look));
        p.drawText(QRectF(48, 0, width() - 64, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
        const QString opacity = QString::number(std::round(paint_.opacity * 100)) + QStringLiteral(" %");
        p.setPen(DS::Color::textSecondary.resolve(look));
        p.drawText(QRectF(48, 0, width() - 72, height()), Qt::AlignVCenter | Qt::AlignRight, opacity);
    }
    void clicked() override {
        if (action_) {
            action_();
        }
    }

private:
    Paint paint_;
    std::function<void()> action_;
};

} // namespace

struct InspectorPanel::FillEditor {
    QWidget* section = nullptr;
    std::vector<FillRow*> rows;
    OverlayHost* host = nullptr;
    QPointer<PaintEditor> editor;
    int index = 0;
};

InspectorPanel::InspectorPanel(Editor& editor, std::shared_ptr<EditorClock> clock, Options options,
                               QWidget* parent)
    : QWidget(parent), editor_(editor), clock_(std::move(clock)), options_(std::move(options)),
      overlays_(std::make_unique<OverlayManager>(clock_)),
      menus_(std::make_unique<MenuPanel::Session>(clock_)) {
    setObjectName(QStringLiteral("InspectorPanel"));
    OverlayHost::publishColumn(*this);
    design_ = std::make_unique<Derived<DesignSnapshot>>(
        editor_,
        DerivedTriggers{
            .on = {EditorTick::revision, EditorTick::page},
            .deferred = {EditorTick::selection, EditorTick::overlay},
            .throttle =
                [](const Editor& e) { return e.selection().size() > throttleAbove ? throttle : 0.0; }},
        [](const Editor& e) { return DesignSnapshot::make(e); });
    frameTool_ = std::make_unique<Derived<bool>>(
        editor_, DerivedTriggers{.on = {EditorTick::tool, EditorTick::selection}},
        [](const Editor& e) { return e.tool() == Tool::frame && !e.isEditing(); });
    scaleTool_ = std::make_unique<Derived<bool>>(editor_, DerivedTriggers{.on = {EditorTick::tool}},
                                                 [](const Editor& e) { return e.tool() == Tool::scale; });
    canEdit_ = std::make_unique<Derived<bool>>(editor_, DerivedTriggers{.on = {EditorTick::canEdit}},
                                               [](const Editor& e) { return e.canEdit(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new InspectorHeader(editor_, *menus_, *overlays_, options_.header, this);
    column->addWidget(header_);
    auto* tabRow = new QWidget(this);
    auto* tabs = new QHBoxLayout(tabRow);
    tabs->setContentsMargins(8, 0, 8, 8);
    tabs->setSpacing(2);
    tabs_[0] = new TabButton(
        QStringLiteral("Design"), [this] { chooseTab(Tab::design); }, tabRow);
    tabs_[1] = new TabButton(
        QStringLiteral("Prototype"), [this] { chooseTab(Tab::prototype); }, tabRow);
    tabs->addWidget(tabs_[0]);
    tabs->addWidget(tabs_[1]);
    tabs->addStretch(1);
    column->addWidget(tabRow);
    column->addWidget(new Hairline(this));

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    designTab_ = new DesignTab(content);
    framePresets_ = new SectionSlot(DesignSection::page, content);
    framePresets_->setObjectName(QStringLiteral("framePresets"));
    prototypeTab_ = new SectionSlot(DesignSection::page, content);
    prototypeTab_->setObjectName(QStringLiteral("prototypeTab"));
    stack->addWidget(designTab_);
    stack->addWidget(framePresets_);
    stack->addWidget(prototypeTab_);
    stack->addStretch(1);
    scroll_->setWidget(content);
    // The column is drawn on the panel colour, not the window's.
    for (QWidget* w : {static_cast<QWidget*>(this), scroll_->viewport(), content}) {
        QPalette colours = w->palette();
        colours.setColor(QPalette::Window, DS::Color::panel.resolve(appearanceOf(palette())));
        w->setPalette(colours);
        w->setAutoFillBackground(true);
    }
    column->addWidget(scroll_, 1);
    installFillStandIn();
    if (!options_.interactions) {
        ownInteractions_ = std::make_unique<InteractionPanelState>();
        options_.interactions = ownInteractions_.get();
    }
    prototypeTab_->setContent(new PrototypeTab(editor_, *options_.interactions, *menus_, *overlays_, clock_));
    prototypeFilter_ = std::make_unique<NoInputFilter>();

    for (DerivedBase* d : std::initializer_list<DerivedBase*>{design_.get(), frameTool_.get(),
                                                              scaleTool_.get(), canEdit_.get()}) {
        connect(d, &DerivedBase::valueChanged, this, [this] { refresh(); });
    }
    connect(&editor_, &Editor::prototypeModePublished, this, [this](bool on) {
        const Tab wanted = on ? Tab::prototype : Tab::design;
        if (wanted != tab_) {
            tab_ = wanted;
            refresh();
        }
    });
    tab_ = editor_.prototypeMode() ? Tab::prototype : Tab::design;
    refresh();
}

InspectorPanel::~InspectorPanel() {
    // Overlays and menus opened from the column go before the widgets they point at.
    if (fillEditor_ && fillEditor_->host) {
        fillEditor_->host->setPresented(false);
    }
    menus_->closeAll();
    // The widgets hold the session, the overlay manager and the observers by reference: they go first.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        delete child;
    }
}

QWidget& InspectorPanel::tabButton(Tab tab) const {
    return *tabs_[tab == Tab::design ? 0 : 1];
}

void InspectorPanel::chooseTab(Tab tab) {
    tab_ = tab;
    editor_.setPrototypeMode(tab == Tab::prototype);
    refresh();
}

void InspectorPanel::openVariables() {
    if (options_.onOpenVariables) {
        options_.onOpenVariables();
    } else {
        VariablesWindow::show(editor_, window());
    }
}

void InspectorPanel::refresh() {
    static_cast<TabButton*>(tabs_[0])->setCurrent(tab_ == Tab::design);
    static_cast<TabButton*>(tabs_[1])->setCurrent(tab_ == Tab::prototype);
    const bool presets = tab_ == Tab::design && frameTool_->value();
    prototypeTab_->setVisible(tab_ == Tab::prototype);
    framePresets_->setVisible(presets);
    designTab_->setVisible(tab_ == Tab::design && !presets);
    if (tab_ == Tab::design && !presets) {
        designTab_->show(design_->value(), scaleTool_->value(), canEdit_->value());
    }
    // The Prototype tab takes no input in a view-only document either.
    const bool block = !canEdit_->value();
    if (block != prototypeBlocked_) {
        prototypeBlocked_ = block;
        prototypeFilter_->apply(*prototypeTab_, block);
    }
}

PaintEditor* InspectorPanel::openPaintEditor() const {
    return fillEditor_ && fillEditor_->host && fillEditor_->host->isPresented() ? fillEditor_->editor.data()
                                                                                : nullptr;
}

void InspectorPanel::editFill(int index) {
    FillEditor& f = *fillEditor_;
    if (f.host->isPresented() && f.index == index) {
        f.host->setPresented(false);
        return;
    }
    f.host->setPresented(false);
    f.index = index;
    f.host->content = [this, index]() -> std::unique_ptr<QWidget> {
        auto paint = std::make_unique<PaintEditor>(
            editor_, *menus_, overlays_.get(), ScreenColorSampler::platform(),
            PaintEditor::Options{.access = selectionFillAccess(editor_, index), .allowsVariable = true});
        fillEditor_->editor = paint.get();
        return paint;
    };
    f.host->setPresented(true);
}

void InspectorPanel::installFillStandIn() {
    fillEditor_ = std::make_unique<FillEditor>();
    auto* section = new QWidget;
    fillEditor_->section = section;
    auto* rows = new QVBoxLayout(section);
    rows->setContentsMargins(0, 0, 0, 8);
    rows->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Fill"), section);
    title->setFont(DS::Font::bodyStrong().font());
    title->setContentsMargins(16, 0, 16, 0);
    title->setFixedHeight(40);
    rows->addWidget(title);
    SectionSlot& slot = designTab_->slot(DesignSection::fill);
    slot.setContent(section);
    fillEditor_->host =
        new OverlayHost(*overlays_, *section, PaintEditor::width, OverlayPlacement::leftOfColumn);
    slot.update = recordUpdate<DesignSnapshot::Paints>(
        slot, [](const DesignSnapshot& s) -> const DesignSnapshot::Paints& { return s.fill; },
        [this, rows](const DesignSnapshot::Paints& record) {
            FillEditor& f = *fillEditor_;
            const std::vector<Paint> paints = record.paints.value().value_or(std::vector<Paint>{});
            while (f.rows.size() > paints.size()) {
                delete f.rows.back();
                f.rows.pop_back();
            }
            while (f.rows.size() < paints.size()) {
                const int index = int(f.rows.size());
                auto* row = new FillRow([this, index] { editFill(index); }, f.section);
                rows->addWidget(row);
                f.rows.push_back(row);
            }
            for (std::size_t i = 0; i < paints.size(); ++i) {
                f.rows[i]->setPaint(paints[i]);
            }
        });
}

} // namespace pelto
