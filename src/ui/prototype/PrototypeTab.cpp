#include "ui/prototype/PrototypeTab.h"

#include "editor/Editor.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayFormRow.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/TextInput.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"
#include "ui/prototype/InteractionEditor.h"
#include "ui/prototype/ProtoLabels.h"
#include "ui/prototype/PrototypeSettingsView.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace pelto {
namespace prototypetab {

/// A hairline along the top and the bottom of a block.
class RuledBlock final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor line = DS::Color::border.resolve(appearanceOf(palette()));
        p.fillRect(QRect(0, 0, width(), 1), line);
        p.fillRect(QRect(0, height() - 1, width(), 1), line);
    }
};

/// "Present flow" in the flow editor: an accent play icon and text.
class PresentButton final : public ClickArea {
public:
    PresentButton(std::function<void()> action, QWidget* parent) : ClickArea(parent), action_(std::move(action)) {
        setFixedHeight(32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = DS::Color::accent.resolve(appearanceOf(palette()));
        const double side = AppIcons::side(DS::Icon::sm().size());
        AppIcons::paint(p, "play-filled", QRectF(0, (height() - side) / 2, side, side), accent);
        p.setFont(DS::Font::body().font());
        p.setPen(accent);
        p.drawText(QRectF(side + 8, 0, width() - side - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Present flow"));
    }
    void clicked() override {
        if (action_) {
            const auto act = action_;
            act();
        }
    }

private:
    std::function<void()> action_;
};

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DS::Font::body().font());
    followToken(*label, QPalette::WindowText, DS::Color::textSecondary);
    return label;
}

} // namespace prototypetab

using namespace prototypetab;

PrototypeTab::InteractionRow::InteractionRow(std::function<void()> onOpen, std::function<void()> onRemove, QWidget* parent)
    : ClickArea(parent), onOpen_(std::move(onOpen)) {
    setFixedHeight(32);
    remove_ = new IconButton({.symbol = QStringLiteral("minus-large"), .help = QStringLiteral("Remove interaction"),
                              .size = 32, .action = std::move(onRemove)},
                             this);
    // Drawn only under the pointer, but always there to be clicked.
    fade_ = new QGraphicsOpacityEffect(remove_);
    fade_->setOpacity(0);
    remove_->setGraphicsEffect(fade_);
}

void PrototypeTab::InteractionRow::set(QString trigger, QString summary, bool open) {
    trigger_ = std::move(trigger);
    summary_ = std::move(summary);
    open_ = open;
    setToolTip(summary_.toHtmlEscaped());
    update();
}

void PrototypeTab::InteractionRow::resizeEvent(QResizeEvent*) {
    remove_->setGeometry(width() - 32, 0, 32, 32);
}

void PrototypeTab::InteractionRow::enterEvent(QEnterEvent* e) {
    ClickArea::enterEvent(e);
    fade_->setOpacity(1);
}

void PrototypeTab::InteractionRow::leaveEvent(QEvent* e) {
    ClickArea::leaveEvent(e);
    // Drawn only under the pointer, but always there to be clicked.
    fade_ = new QGraphicsOpacityEffect(remove_);
    fade_->setOpacity(0);
    remove_->setGraphicsEffect(fade_);
}

void PrototypeTab::InteractionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QRectF box(0, 0, width() - 32 - 8, height());
    p.setBrush((open_ ? DS::Color::selection : DS::Color::field).resolve(look));
    p.setPen(open_ ? QPen(DS::Color::accent.resolve(look), 1) : Qt::NoPen);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QColor ink = (open_ ? DS::Color::accent : DS::Color::text).resolve(look);
    p.setFont(DS::Font::body().font());
    p.setPen(ink);
    const QFontMetrics metrics(p.font());
    p.drawText(QRectF(8, 0, 56, height()), Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(trigger_, Qt::ElideRight, 56));
    const double side = AppIcons::side(DS::Icon::sm().size());
    AppIcons::paint(p, "arrow-right", QRectF(64 + (16 - side) / 2, (height() - side) / 2, side, side), ink);
    const int room = std::max(0, int(box.width()) - 88 - 8);
    // The summary names a layer or a link of the document: plain text, cut to one line.
    p.drawText(QRectF(88, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(summary_, Qt::ElideRight, room));
}

void PrototypeTab::InteractionRow::clicked() {
    if (onOpen_) {
        const auto open = onOpen_;
        open();
    }
}

struct PrototypeTab::FlowShape {
    bool canFlow = false;
    Mixed<std::optional<std::string>> flowName;
    std::optional<NodeID> flowFrame;
    std::vector<PrototypeSnapshot::Frame> frames;
    bool operator==(const FlowShape&) const = default;
};

PrototypeTab::PrototypeTab(Editor& editor, InteractionPanelState& panel, MenuPanel::Session& menus,
                           OverlayManager& overlays, std::shared_ptr<EditorClock> clock, QWidget* parent)
    : QWidget(parent), editor_(editor), panel_(panel), menus_(menus), overlays_(&overlays), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("PrototypeTab"));
    model_ = std::make_unique<Derived<PrototypeSnapshot>>(
        editor_, DerivedTriggers{.on = {EditorTick::revision, EditorTick::selection, EditorTick::page}},
        [](const Editor& e) { return PrototypeSnapshot::make(e); });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 24);
    column_->setSpacing(0);

    selectionBox_ = new QWidget(this);
    auto* box = new QVBoxLayout(selectionBox_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    flowSlot_ = new QWidget(selectionBox_);
    new QVBoxLayout(flowSlot_);
    flowSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    box->addWidget(flowSlot_);
    interactions_ = new InspectorSection(
        {.title = QStringLiteral("Interactions"), .addHelp = QStringLiteral("Add interaction"),
         .onAdd = [this] { addInteraction(); }},
        [this]() -> QWidget* {
            // Rebuilt when the section comes back from empty: the rows start again.
            auto* content = new QWidget;
            auto* rows = new QVBoxLayout(content);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(4);
            rowsBox_ = content;
            rows_.clear();
            shownRows_ = 0;
            shownMixed_ = false;
            return content;
        });
    box->addWidget(interactions_);
    keep(QStringLiteral("interactions"), interactions_);
    scrollSlot_ = new QWidget(selectionBox_);
    new QVBoxLayout(scrollSlot_);
    scrollSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    box->addWidget(scrollSlot_);
    auto* block = new RuledBlock(selectionBox_);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(16, 16, 16, 16);
    auto* showSettings = new SecondaryButton(QStringLiteral("Show prototype settings"), [this] { editor_.clearSelection(); }, block);
    keep(QStringLiteral("showSettings"), showSettings);
    blockLayout->addWidget(showSettings);
    box->addWidget(block);
    column_->addWidget(selectionBox_);
    column_->addStretch(1); // taller than its sections: the room goes below them

    connect(model_.get(), &DerivedBase::valueChanged, this, [this] { refresh(); });
    // Queued: an editor closing while the rows are torn down must not rebuild them mid-way.
    connect(&panel_, &InteractionPanelState::openChanged, this, [this] { updateRows(model_->value()); },
            Qt::QueuedConnection);
    refresh();
}

PrototypeTab::~PrototypeTab() {
    // The row editors and the flow editor read this tab's editor: they close first.
    for (InteractionRow* row : rows_)
        if (row->host)
            row->host->setPresented(false);
    if (flowHost_)
        flowHost_->setPresented(false);
    disconnect(&panel_, nullptr, this, nullptr);
}

const PrototypeSnapshot& PrototypeTab::snapshot() const {
    return model_->value();
}

bool PrototypeTab::flowEditing() const {
    return flowHost_ && flowHost_->isPresented();
}

PrototypeTab::InteractionRow* PrototypeTab::row(std::size_t index) const {
    return index < rows_.size() ? rows_[index] : nullptr;
}

void PrototypeTab::keep(const QString& role, QWidget* widget) {
    std::erase_if(controls_, [&role](const auto& c) { return c.first == role || !c.second; });
    controls_.emplace_back(role, widget);
}

QWidget* PrototypeTab::control(const QString& role) const {
    for (const auto& [r, w] : controls_)
        if (r == role && w)
            return w;
    return nullptr;
}

void PrototypeTab::refresh() {
    const PrototypeSnapshot& s = model_->value();
    if (s.count == 0) {
        selectionBox_->hide();
        if (!settings_) {
            settings_ = new PrototypeSettingsView(editor_, menus_, *overlays_, clock_, this);
            column_->insertWidget(0, settings_);
        }
        settings_->show();
        updateRows(s);
        return;
    }
    if (settings_) {
        // Its snapshot follows revisions only: made again the next time it shows.
        settings_->hide();
        settings_->deleteLater();
        column_->removeWidget(settings_);
        settings_ = nullptr;
    }
    selectionBox_->show();
    buildFlow(s);
    const bool empty = s.reactions.value() && s.reactions.value()->empty();
    if (interactions_->options().isEmpty != empty) {
        if (empty) {
            // The section drops its content with the rows in it.
            rows_.clear();
            rowsBox_ = nullptr;
        }
        InspectorSection::Options o = interactions_->options();
        o.isEmpty = empty;
        interactions_->setOptions(o);
    }
    updateRows(s);
    buildScroll(s);
}

void PrototypeTab::buildFlow(const PrototypeSnapshot& s) {
    FlowShape next{s.canFlow, s.flowName, s.flowFrame, s.frames};
    if (flowShape_ && *flowShape_ == next)
        return;
    flowShape_ = std::make_unique<FlowShape>(next);
    const bool wasEditing = flowEditing();
    if (flowHost_)
        flowHost_->setPresented(false);
    flowHost_ = nullptr;
    QLayout* slot = flowSlot_->layout();
    while (QLayoutItem* item = slot->takeAt(0)) {
        // Rebuilt from a snapshot refresh, never from inside one of these widgets' own handlers.
        delete item->widget();
        delete item;
    }
    if (!s.canFlow)
        return;
    const bool hasFlow = s.hasFlow();
    const QString name = s.flowName.value() && *s.flowName.value() ? QString::fromStdString(**s.flowName.value()) : QString();
    const PrototypeSnapshot snapshot = s;
    auto* section = new InspectorSection(
        {.title = QStringLiteral("Flow starting point"), .isEmpty = !hasFlow},
        [this, name, snapshot]() -> QWidget* {
            auto* content = new QWidget;
            auto* row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            auto* input = new TextInput(true, content);
            input->setText(name);
            input->setPlaceholder(QStringLiteral("Mixed"));
            input->field().onCommit = [this](const QString& text) { PrototypeTabEdits::renameFlow(editor_, text); };
            keep(QStringLiteral("flowName"), input);
            row->addWidget(input, 1);
            if (snapshot.flowFrame) {
                std::vector<MenuOption<NodeID>> options;
                QString title;
                for (const PrototypeSnapshot::Frame& f : snapshot.frames) {
                    options.push_back({f.id, QString::fromStdString(f.name)});
                    if (f.id == *snapshot.flowFrame && title.isEmpty())
                        title = QString::fromStdString(f.name);
                }
                auto* frames = new MenuField<NodeID>(
                    menus_, {.title = title, .options = std::move(options), .selection = snapshot.flowFrame, .plain = true,
                             .onSelect = [this, snapshot](NodeID chosen) {
                                 PrototypeTabEdits::moveFlowStart(editor_, snapshot, chosen);
                             }},
                    content);
                keep(QStringLiteral("flowFrame"), frames);
                row->addWidget(frames, 1);
            } else {
                row->addStretch(1);
            }
            auto* edit = new IconButton({.symbol = QStringLiteral("page-text"), .help = QStringLiteral("Edit flow"), .size = 32},
                                        content);
            keep(QStringLiteral("flowEdit"), edit);
            row->addWidget(edit);
            if (overlays_) {
                flowHost_ = new OverlayHost(*overlays_, *edit, 240, OverlayPlacement::leftOfColumn);
                OverlayHost* host = flowHost_;
                IconButton::Options o = edit->options();
                o.action = [host] { host->setPresented(!host->isPresented()); };
                edit->setOptions(std::move(o));
                flowHost_->content = [this, name, snapshot]() -> std::unique_ptr<QWidget> {
                    auto overlay = std::make_unique<QWidget>();
                    auto* column = new QVBoxLayout(overlay.get());
                    column->setContentsMargins(0, 0, 0, 0);
                    column->setSpacing(0);
                    column->addWidget(new OverlayHeader(QStringLiteral("Flow starting point")));
                    auto* form = new QWidget(overlay.get());
                    auto* rows = new QVBoxLayout(form);
                    rows->setContentsMargins(16, 16, 16, 16);
                    rows->setSpacing(8);
                    auto* input = new TextInput(true);
                    input->setText(name);
                    input->field().onCommit = [this](const QString& text) { PrototypeTabEdits::renameFlow(editor_, text); };
                    rows->addWidget(new OverlayFormRow(QStringLiteral("Name"), 56, input));
                    if (snapshot.flowFrame) {
                        const NodeID frame = *snapshot.flowFrame;
                        rows->addWidget(new PresentButton([this, frame] { PrototypeTabEdits::presentFlow(editor_, frame); }, form));
                    }
                    column->addWidget(form);
                    return overlay;
                };
            }
            return content;
        },
        [this, hasFlow]() -> QWidget* {
            auto* button = new IconButton(
                hasFlow ? IconButton::Options{.symbol = QStringLiteral("minus-large"), .help = QStringLiteral("Remove starting point"),
                                              .size = 32, .action = [this] { PrototypeTabEdits::removeFlowStart(editor_); }}
                        : IconButton::Options{.symbol = QStringLiteral("plus-large"), .help = QStringLiteral("Add flow starting point"),
                                              .size = 32, .action = [this] { PrototypeTabEdits::addFlowStart(editor_); }});
            keep(hasFlow ? QStringLiteral("flowRemove") : QStringLiteral("flowAdd"), button);
            return button;
        },
        flowSlot_);
    slot->addWidget(section);
    if (wasEditing && flowHost_)
        flowHost_->setPresented(true);
}

void PrototypeTab::buildScroll(const PrototypeSnapshot& s) {
    const auto next = std::make_tuple(s.allFrames, s.allNested, s.overflow, s.scroll);
    if (scrollShape_ && *scrollShape_ == next)
        return;
    scrollShape_ = next;
    QLayout* slot = scrollSlot_->layout();
    while (QLayoutItem* item = slot->takeAt(0)) {
        // Rebuilt from a snapshot refresh, never from inside one of these widgets' own handlers.
        delete item->widget();
        delete item;
    }
    const auto overflow = s.overflow;
    const auto scroll = s.scroll;
    const bool frames = s.allFrames;
    const bool nested = s.allNested;
    auto* section = new InspectorSection({.title = QStringLiteral("Scroll behavior")}, [=, this]() -> QWidget* {
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        const auto line = [content](const QString& label, QWidget* field) {
            auto* w = new QWidget(content);
            auto* h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            QLabel* text = secondaryLabel(label, w);
            text->setFixedWidth(80);
            h->addWidget(text);
            field->setParent(w);
            h->addWidget(field, 1);
            return w;
        };
        if (frames) {
            const std::vector<ProtoMenuOption<OverflowDirection>> options{
                {OverflowDirection::none, QStringLiteral("No scrolling")},
                {OverflowDirection::horizontal, QStringLiteral("Horizontal")},
                {OverflowDirection::vertical, QStringLiteral("Vertical")},
                {OverflowDirection::both, QStringLiteral("Both directions")}};
            QString title = QStringLiteral("Mixed");
            for (const auto& o : options)
                if (overflow.value() && *overflow.value() == o.value)
                    title = o.title;
            auto* field = new ProtoMenuField<OverflowDirection>(
                menus_, {.title = title, .options = options, .selection = overflow.value(),
                         .onSelect = [this](OverflowDirection v) { PrototypeTabEdits::setOverflow(editor_, v); }});
            keep(QStringLiteral("overflow"), field);
            rows->addWidget(line(QStringLiteral("Overflow"), field));
        }
        if (nested) {
            const std::vector<ProtoMenuOption<ScrollBehavior>> options{
                {ScrollBehavior::scrolls, QStringLiteral("Scroll with parent")},
                {ScrollBehavior::fixed, QStringLiteral("Fixed")},
                {ScrollBehavior::sticky, QStringLiteral("Sticky")}};
            QString title = QStringLiteral("Mixed");
            for (const auto& o : options)
                if (scroll.value() && *scroll.value() == o.value)
                    title = o.title;
            auto* field = new ProtoMenuField<ScrollBehavior>(
                menus_, {.title = title, .options = options, .selection = scroll.value(),
                         .onSelect = [this](ScrollBehavior v) { PrototypeTabEdits::setScrollBehavior(editor_, v); }});
            keep(QStringLiteral("position"), field);
            rows->addWidget(line(QStringLiteral("Position"), field));
        }
        return content;
    }, {}, scrollSlot_);
    slot->addWidget(section);
}

void PrototypeTab::updateRows(const PrototypeSnapshot& s) {
    if (!rowsBox_)
        return;
    auto* layout = static_cast<QVBoxLayout*>(rowsBox_->layout());
    std::vector<Reaction> list;
    if (s.reactions.value())
        list = *s.reactions.value();
    // The mixed note.
    if (QWidget* mixed = control(QStringLiteral("mixed")); mixed && !s.reactions.isMixed()) {
        delete mixed;
    } else if (!mixed && s.reactions.isMixed()) {
        QLabel* note = secondaryLabel(QStringLiteral("Click + to replace mixed interactions"), rowsBox_);
        note->setFixedHeight(32);
        layout->insertWidget(0, note);
        note->show();
        keep(QStringLiteral("mixed"), note);
    }
    while (rows_.size() > list.size()) {
        InteractionRow* last = rows_.back();
        rows_.pop_back();
        if (last->host)
            last->host->setPresented(false);
        last->hide();
        last->deleteLater();
    }
    while (rows_.size() < list.size()) {
        const std::int64_t index = std::int64_t(rows_.size());
        auto* row = new InteractionRow([this, index] { openRow(index); }, [this, index] { removeRow(index); }, rowsBox_);
        if (overlays_) {
            row->host = new OverlayHost(*overlays_, *row, InteractionEditor::width, OverlayPlacement::leftOfColumn);
            row->host->content = [this, index]() -> std::unique_ptr<QWidget> {
                const std::optional<NodeID> node = model_->value().firstID;
                if (!node)
                    return std::make_unique<QWidget>();
                return std::make_unique<InteractionEditor>(editor_, *node, index, menus_, *overlays_, clock_,
                                                           InteractionEditor::Options{.panel = &panel_});
            };
            row->host->onPresentedChanged = [this, index](bool presented) {
                if (!presented && openReaction_ == index) {
                    openReaction_.reset();
                    updateRows(model_->value());
                }
            };
        }
        layout->addWidget(row);
        row->show(); // now, so the section measures it
        rows_.push_back(row);
    }
    if (rows_.size() != shownRows_ || s.reactions.isMixed() != shownMixed_) {
        // The section sizes itself from its content when told: rows came or went.
        shownRows_ = rows_.size();
        shownMixed_ = s.reactions.isMixed();
        interactions_->setOptions(interactions_->options());
    }
    // The rows' height does not depend on the width: the section is as tall as its header and rows.
    interactions_->setFixedHeight(interactions_->heightForWidth(std::max(interactions_->width(), 240)));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const std::int64_t index = std::int64_t(i);
        const bool open = openReaction_ == index || PrototypeTabEdits::isOpenOnCanvas(panel_, editor_, index);
        rows_[i]->set(ProtoLabels::shortTitle(list[i].trigger), PrototypeTabEdits::summary(editor_.document(), list[i], s.frames),
                      open);
    }
    syncEditors();
}

void PrototypeTab::syncEditors() {
    const std::optional<NodeID> node = model_->value().firstID;
    const bool nodeChanged = node != editedNode_;
    editedNode_ = node;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        OverlayHost* host = rows_[i]->host;
        if (!host)
            continue;
        const bool wanted = openReaction_ == std::int64_t(i);
        if (wanted && host->isPresented() && nodeChanged)
            host->update(); // the open editor follows the new first selected layer
        else if (wanted != host->isPresented())
            host->setPresented(wanted);
    }
}

void PrototypeTab::openRow(std::int64_t index) {
    if (openReaction_ == index)
        openReaction_.reset();
    else
        openReaction_ = index;
    updateRows(model_->value());
}

void PrototypeTab::removeRow(std::int64_t index) {
    // The open editor keeps showing its own interaction: one above it going moves it up a row.
    if (openReaction_ == index)
        openReaction_.reset();
    else if (openReaction_ && *openReaction_ > index)
        openReaction_ = *openReaction_ - 1;
    PrototypeTabEdits::removeInteraction(editor_, index);
    updateRows(model_->value());
}

void PrototypeTab::addInteraction() {
    openReaction_ = PrototypeTabEdits::addInteraction(editor_, model_->value());
    // The row and its editor come with the snapshot that holds the new interaction.
}

} // namespace pelto
