#include "ui/inspector/InspectorPanel.h"

#include "commands/VariableCommands.h"
#include "editor/Editor.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/controls/VariableBinding.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/inspector/BriefingSections.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/EffectsSection.h"
#include "ui/inspector/ExportSection.h"
#include "ui/inspector/GeometrySections.h"
#include "ui/inspector/GridsSection.h"
#include "ui/inspector/MCPSection.h"
#include "ui/inspector/MoodboardSlot.h"
#include "ui/inspector/PaintSection.h"
#include "ui/inspector/PaintStackView.h"
#include "ui/inspector/SelectionColorsSection.h"
#include "ui/inspector/ShaderSections.h"
#include "ui/inspector/StrokeSection.h"
#include "ui/inspector/TextSection.h"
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

} // namespace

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
    if (options_.makeZoomMenu)
        tabs->addWidget(options_.makeZoomMenu(*menus_));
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
        followToken(*w, QPalette::Window, DS::Color::panel);
        w->setAutoFillBackground(true);
    }
    column->addWidget(scroll_, 1);
    installSections();
    // Token lists of the kit bind through the editing command.
    VariableBinding::setBinder(&commands::bindVariable);
    auto* text = new TextSection(editor_, *menus_, *overlays_);
    SectionSlot& textSlot = designTab_->slot(DesignSection::text);
    textSlot.setContent(text);
    textSlot.update = recordUpdate<DesignSnapshot::Text>(
        textSlot, [](const DesignSnapshot& s) -> const DesignSnapshot::Text& { return s.text; },
        [text](const DesignSnapshot::Text& record) { text->setRecord(record); });
    installGeometrySections(*designTab_, editor_, *menus_, *overlays_, [this] { openVariables(); });
    installFramePresets(*framePresets_, editor_);
    if (!options_.interactions) {
        ownInteractions_ = std::make_unique<InteractionPanelState>();
        options_.interactions = ownInteractions_.get();
    }
    prototypeTab_->setContent(new PrototypeTab(editor_, *options_.interactions, *menus_, *overlays_, clock_));
    prototypeFilter_ = std::make_unique<NoInputFilter>();
    installMoodboardSection(*designTab_, editor_);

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

void InspectorPanel::closePopovers() {
    overlays_->closeAll();
}

InspectorPanel::~InspectorPanel() {
    // Overlays and menus opened from the column go before the widgets they point at.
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
    PaintStackView* stack = fillSection_ ? fillSection_.data()->stack() : nullptr;
    return stack && stack->openPaint() ? stack->paintEditor() : nullptr;
}

void InspectorPanel::editFill(int index) {
    if (PaintStackView* stack = fillSection_ ? fillSection_->stack() : nullptr; stack && index >= 0) {
        stack->togglePaintEditor(std::size_t(index));
    }
}

void InspectorPanel::setAgents(MCPHost* host, AgentRunner* runner) {
    agents_->setServices(host, runner);
}

void InspectorPanel::installSections() {
    const SectionContext context{editor_, *menus_, *overlays_};
    briefing_ = &BriefingSections::install(designTab_->slot(DesignSection::briefing), editor_);
    agents_ = new MCPSection;
    designTab_->slot(DesignSection::agents).setContent(agents_);
    agents_->setServices(options_.mcp, options_.agentRunner);
    ShaderSections::install(designTab_->slot(DesignSection::shaders), context);
    fillSection_ = PaintSection::install(designTab_->slot(DesignSection::fill), context);
    StrokeSection::install(designTab_->slot(DesignSection::stroke), context);
    EffectsSection::install(designTab_->slot(DesignSection::effects), context);
    SelectionColorsSection::install(designTab_->slot(DesignSection::selectionColors), context);
    GridsSection::install(designTab_->slot(DesignSection::grids), context);
    ExportSection::install(designTab_->slot(DesignSection::exportSettings), context);
}

} // namespace pelto
