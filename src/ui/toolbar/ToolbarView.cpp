#include "ui/toolbar/ToolbarView.h"

#include "commands/Align.h"
#include "commands/AutoLayoutInference.h"
#include "commands/ComponentCommands.h"
#include "commands/Grouping.h"
#include "commands/VectorOps.h"
#include "core/model/BooleanOp.h"
#include "editor/Editor.h"
#include "editor/Sharing.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"
#include "ui/toolbar/ToolbarButtons.h"
#include "ui/toolbar/VectorBar.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pelto {
namespace {

constexpr int outerPadding = 8;
constexpr int barHeight = 48;
constexpr int barPadding = 8;
constexpr int spacing = 2;
constexpr int labelGap = 8;

bool contains(const std::vector<Tool>& tools, Tool tool) {
    return std::find(tools.begin(), tools.end(), tool) != tools.end();
}

std::vector<Tool> allowedTools(const std::vector<Tool>& tools, bool canEdit) {
    if (canEdit)
        return tools;
    std::vector<Tool> allowed;
    std::copy_if(tools.begin(), tools.end(), std::back_inserter(allowed), ToolInfo::isForViewing);
    return allowed;
}

/// A label of the bar that says how the document stands, on a field-coloured plate.
QLabel* statusLabel(const QString& text, const QString& help, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DS::Font::bodyMedium().font());
    label->setAlignment(Qt::AlignCenter);
    label->setToolTip(help);
    label->setContentsMargins(8, 0, 8, 0);
    label->setFixedHeight(32);
    return label;
}

} // namespace

struct ToolbarView::Group {
    std::vector<Tool> tools;
    QWidget* anchor = nullptr; // the whole group: its flyout opens against it
    ToolbarButton* button = nullptr;
    ChevronButton* chevron = nullptr;
    Tool shown = Tool::move;
};

ToolbarView::ToolbarView(Editor& editor, MenuPanel::Session& menus, Options options, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), options_(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    state_ = std::make_unique<Derived<ToolbarSnapshot>>(
        editor,
        DerivedTriggers{.on = {EditorTick::tool, EditorTick::revision, EditorTick::viewOptions},
                        .deferred = {EditorTick::selection}},
        [](const Editor& e) { return ToolbarSnapshot::make(e); });
    connect(state_.get(), &DerivedBase::valueChanged, this, [this] { refresh(); });

    viewOnly_ = statusLabel(
        QStringLiteral("View only"),
        QStringLiteral("This file is shared with you to view. Ask its owner for the right to edit."), this);
    storeWaits_ = statusLabel(QStringLiteral("Your changes are waiting for the sharing service."),
                              QStringLiteral("The sharing service is busy. Your changes are kept and go to "
                                             "the others on their own as soon as it answers."),
                              this);
    connect(&editor_.sharing(), &Sharing::waitsForStorePublished, this, [this] { refresh(); });

    const auto& all = ToolInfo::groups();
    for (int index = 0; index < static_cast<int>(all.size()); ++index) {
        auto group = std::make_unique<Group>();
        group->tools = all[static_cast<std::size_t>(index)];
        group->anchor = new QWidget(this);
        group->button = new ToolbarButton(group->anchor);
        group->button->move(0, 0);
        connect(group->button, &QAbstractButton::clicked, this, [this, index] {
            // Clicking the button selects what it shows; only the flyout changes what it remembers.
            editor_.setTool(groups_[static_cast<std::size_t>(index)]->shown);
        });
        const bool flyout = group->tools.size() > 1 || group->tools.front() == Tool::rectangle;
        if (flyout) {
            group->chevron = new ChevronButton(group->anchor);
            group->chevron->move(32, 0);
            connect(group->chevron, &QAbstractButton::clicked, this, [this, index] { openFlyout(index); });
        }
        group->anchor->setFixedSize(flyout ? 48 : 32, 32);
        groups_.push_back(std::move(group));
    }
    actions_ = new ToolbarButton(this);
    actions_->setSymbol(QStringLiteral("layout-grid-2"));
    connect(actions_, &QAbstractButton::clicked, this, [this] { openActions(); });
    refresh();
}

ToolbarView::~ToolbarView() {
    if (menu_)
        menus_.closeAll();
}

const ToolbarSnapshot& ToolbarView::snapshot() const {
    return state_->value();
}

ToolbarButton& ToolbarView::groupButton(int index) const {
    return *groups_.at(static_cast<std::size_t>(index))->button;
}

ChevronButton* ToolbarView::chevron(int index) const {
    return groups_.at(static_cast<std::size_t>(index))->chevron;
}

Tool ToolbarView::shownTool(int index) const {
    return groups_.at(static_cast<std::size_t>(index))->shown;
}

ToolbarButton& ToolbarView::actionsButton() const {
    return *actions_;
}

QLabel& ToolbarView::viewOnlyLabel() const {
    return *viewOnly_;
}

std::vector<QLabel*> ToolbarView::statusLabels() const {
    std::vector<QLabel*> shown;
    for (QLabel* label : {viewOnly_, storeWaits_})
        if (label->isVisibleTo(this))
            shown.push_back(label);
    return shown;
}

void ToolbarView::refresh() {
    const ToolbarSnapshot& s = snapshot();
    followToken(*viewOnly_, QPalette::WindowText, DS::Color::textSecondary);
    viewOnly_->setVisible(!s.canEdit);
    followToken(*storeWaits_, QPalette::WindowText, DS::Color::textSecondary);
    storeWaits_->setVisible(editor_.sharing().waitsForStore());
    for (std::size_t index = 0; index < groups_.size(); ++index) {
        Group& group = *groups_[index];
        const std::vector<Tool> allowed = allowedTools(group.tools, s.canEdit);
        if (contains(group.tools, s.tool)) {
            group.shown = s.tool;
        } else if (const auto remembered = groupTool_.find(static_cast<int>(index));
                   remembered != groupTool_.end() && contains(allowed, remembered->second)) {
            group.shown = remembered->second;
        } else {
            group.shown = allowed.empty() ? group.tools.front() : allowed.front();
        }
        const ToolInfo::Row& row = ToolInfo::info(group.shown);
        group.button->setSymbol(row.symbol);
        group.button->setGlyph(group.shown == Tool::text ? QStringLiteral("T") : QString());
        group.button->setToolTip(allowed.empty() ? row.title + QStringLiteral(": this file is view only")
                                                 : ToolInfo::tooltip(row));
        group.button->setOn(contains(group.tools, s.tool));
        group.button->setEnabled(!allowed.empty());
        if (group.chevron)
            group.chevron->setEnabled(!allowed.empty());
    }
    if (s.vectorEditing && !vectorBar_) {
        vectorBar_ = new VectorBar(editor_, options_.interaction, menus_, this);
        vectorBar_->show();
    } else if (!s.vectorEditing && vectorBar_) {
        delete vectorBar_;
        vectorBar_ = nullptr;
    }
    if (vectorBar_)
        vectorBar_->setTool(s.vectorTool);
    actions_->setToolTip(s.canEdit ? QStringLiteral("Actions")
                                   : QStringLiteral("Actions: this file is view only"));
    actions_->setEnabled(s.canEdit);
    relayout();
}

int ToolbarView::mainBarWidth() const {
    int width = 2 * barPadding;
    int items = 0;
    for (const QLabel* label : statusLabels()) {
        width += label->sizeHint().width() + labelGap;
        ++items;
    }
    for (const auto& group : groups_) {
        width += group->anchor->width();
        ++items;
    }
    width += 32;
    ++items;
    return width + spacing * (items - 1);
}

QSize ToolbarView::sizeHint() const {
    const int vectorWidth = vectorBar_ ? vectorBar_->sizeHint().width() : 0;
    const int height = barHeight + 2 * outerPadding + (vectorBar_ ? barHeight + outerPadding : 0);
    return {std::max(mainBarWidth(), vectorWidth) + 2 * outerPadding, height};
}

QRect ToolbarView::mainBarRect() const {
    const QSize whole = sizeHint();
    const int w = mainBarWidth();
    return {(whole.width() - w) / 2, whole.height() - outerPadding - barHeight, w, barHeight};
}

void ToolbarView::relayout() {
    const QRect bar = mainBarRect();
    int x = bar.left() + barPadding;
    const int middle = bar.top() + barHeight / 2;
    for (QLabel* label : statusLabels()) {
        label->adjustSize();
        label->setGeometry(x, middle - 16, label->sizeHint().width(), 32);
        x += label->width() + labelGap + spacing;
    }
    for (const auto& group : groups_) {
        group->anchor->move(x, middle - 16);
        x += group->anchor->width() + spacing;
    }
    actions_->move(x, middle - 16);
    if (vectorBar_)
        vectorBar_->move((sizeHint().width() - vectorBar_->width()) / 2, outerPadding);
    if (size() != sizeHint()) {
        resize(sizeHint());
        updateGeometry();
        Q_EMIT sizeChanged();
    }
    update();
}

void ToolbarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const auto floatingBar = [&](const QRectF& bar) {
        // The floating shadow: a soft key layer below the bar and a tight ambient ring around it.
        for (int step = 6; step >= 1; --step) {
            QPainterPath shade;
            shade.addRoundedRect(bar.adjusted(-step * 0.5, -step * 0.5 + 2, step * 0.5, step * 0.5 + 2),
                                 24 + step * 0.5, 24 + step * 0.5);
            painter.fillPath(shade, QColor(0, 0, 0, static_cast<int>(255 * 0.14 / 6)));
        }
        QPainterPath ring;
        ring.addRoundedRect(bar.adjusted(-1, -1, 1, 1), 25, 25);
        painter.fillPath(ring, QColor(0, 0, 0, static_cast<int>(255 * 0.06)));
        QPainterPath shape;
        shape.addRoundedRect(bar, 24, 24);
        painter.fillPath(shape, DS::Color::panel.resolve(look));
        painter.setPen(QPen(DS::Color::border.resolve(look), 0.5));
        painter.drawPath(shape);
    };
    if (vectorBar_)
        floatingBar(QRectF(vectorBar_->geometry()));
    floatingBar(QRectF(mainBarRect()));
    for (const QLabel* label : statusLabels()) {
        QPainterPath back;
        back.addRoundedRect(QRectF(label->geometry()), 8, 8);
        painter.fillPath(back, DS::Color::field.resolve(look));
    }
}

std::vector<std::optional<DarkMenu::Item>> ToolbarView::flyoutItems(int index) {
    const Group& group = *groups_.at(static_cast<std::size_t>(index));
    const ToolbarSnapshot& s = snapshot();
    std::vector<std::optional<DarkMenu::Item>> items;
    const QPointer<ToolbarView> self(this);
    for (const Tool tool : group.tools) {
        const ToolInfo::Row& row = ToolInfo::info(tool);
        items.push_back(DarkMenu::Item{
            .title = row.title,
            .symbol = row.symbol,
            .shortcut = row.shortcut,
            .checked = tool == s.tool,
            .enabled = s.canEdit || ToolInfo::isForViewing(tool),
            .action =
                [self, index, tool] {
                    if (!self)
                        return;
                    self->groupTool_[index] = tool;
                    self->editor_.setTool(tool);
                    self->refresh();
                },
        });
    }
    if (contains(group.tools, Tool::rectangle)) {
        items.push_back(DarkMenu::Item{.title = QStringLiteral("Image/video…"),
                                       .symbol = QStringLiteral("images-2"),
                                       .shortcut = QStringLiteral("⇧⌘K"),
                                       .enabled = s.canEdit,
                                       .action = [self] {
                                           if (self)
                                               self->placeImages();
                                       }});
    }
    return items;
}

std::vector<std::optional<DarkMenu::Item>> ToolbarView::actionsItems(Editor& editor,
                                                                     const ToolbarSnapshot& s) {
    const QPointer<Editor> target(&editor);
    const auto run = [target](void (*command)(Editor&)) {
        return [target, command] {
            if (target)
                command(*target);
        };
    };
    const auto boolean = [target](BooleanOp op) {
        return [target, op] {
            if (target)
                commands::booleanOperation(*target, op);
        };
    };
    using Item = DarkMenu::Item;
    return {
        Item{.title =
                 s.allComponents ? QStringLiteral("Combine as variants") : QStringLiteral("Create component"),
             .symbol = QStringLiteral("keyframe"),
             .shortcut = s.allComponents ? QString() : QStringLiteral("⌥⌘K"),
             .enabled = s.canComponent,
             .action = run(s.allComponents ? &commands::combineAsVariants : &commands::createComponent)},
        Item{.title = s.isMask ? QStringLiteral("Remove mask") : QStringLiteral("Use as mask"),
             .symbol = QStringLiteral("circle-half-fill"),
             .shortcut = QStringLiteral("⌥⌘M"),
             .enabled = s.selectionCount >= 1 && s.canComponent,
             .action = run(&commands::useAsMask)},
        std::nullopt,
        Item{.title = QStringLiteral("Union selection"),
             .symbol = QStringLiteral("boolean-group-union"),
             .enabled = s.canBoolean,
             .action = boolean(BooleanOp::union_)},
        Item{.title = QStringLiteral("Subtract selection"),
             .symbol = QStringLiteral("boolean-group-substract"),
             .enabled = s.canBoolean,
             .action = boolean(BooleanOp::subtract)},
        Item{.title = QStringLiteral("Intersect selection"),
             .symbol = QStringLiteral("boolean-group-intersect"),
             .enabled = s.canBoolean,
             .action = boolean(BooleanOp::intersect)},
        Item{.title = QStringLiteral("Exclude selection"),
             .symbol = QStringLiteral("boolean-group-exclude"),
             .enabled = s.canBoolean,
             .action = boolean(BooleanOp::exclude)},
        std::nullopt,
        Item{.title = QStringLiteral("Flatten"),
             .shortcut = QStringLiteral("⌘E"),
             .enabled = s.canBoolean,
             .action = run(&commands::flattenSelection)},
        Item{.title = QStringLiteral("Outline stroke"),
             .shortcut = QStringLiteral("⇧⌘O"),
             .enabled = s.canBoolean,
             .action = run(&commands::outlineStroke)},
        std::nullopt,
        Item{.title = QStringLiteral("Add auto layout"),
             .symbol = QStringLiteral("layout-half"),
             .shortcut = QStringLiteral("⇧A"),
             .enabled = s.selectionCount >= 1,
             .action = run(&commands::addAutoLayout)},
        Item{.title = QStringLiteral("Tidy up"),
             .symbol = QStringLiteral("square.grid.3x3.square"),
             .shortcut = QStringLiteral("⌥⇧T"),
             .enabled = s.selectionCount >= 2,
             .action = run(&commands::tidyUp)},
    };
}

void ToolbarView::popUp(std::vector<std::optional<DarkMenu::Item>> items, QWidget* anchor) {
    menus_.closeAll(); // before the menu it may show goes
    menu_ = DarkMenu::menu(items);
    DarkMenu::popUpAbove(menus_, *menu_, anchor, -6, 8);
}

void ToolbarView::openFlyout(int index) {
    popUp(flyoutItems(index), groups_.at(static_cast<std::size_t>(index))->anchor);
}

void ToolbarView::openActions() {
    // The menu shows the selection as it is now, not as the deferred snapshot last saw it.
    popUp(actionsItems(editor_, ToolbarSnapshot::make(editor_)), actions_);
}

void ToolbarView::placeImages() {
    if (editor_.canEdit() && options_.placeImages)
        options_.placeImages();
}

} // namespace pelto
