#include "ui/inspector/PositionSection.h"

#include "commands/Align.h"
#include "commands/Nudge.h"
#include "commands/Setters.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/NumberField.h"
#include "ui/inspector/ConstraintsWidget.h"
#include "ui/inspector/InspectorForms.h"

#include <QMenu>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace pelto {
namespace {

constexpr NumberField::Range positionRange{-1e9, 1e9};

/// A layer's rotation as the field shows it: degrees with the sign turned, not rounded.
double shownDegrees(const Node& n) {
    return n.rotation() * -180 / std::numbers::pi;
}

std::vector<MenuOption<Constraint>> constraintOptions(bool horizontal) {
    std::vector<MenuOption<Constraint>> out;
    for (Constraint c : {Constraint::min, Constraint::max, Constraint::stretch, Constraint::center, Constraint::scale}) {
        out.push_back({c, PositionSection::constraintTitle(c, horizontal)});
    }
    return out;
}

} // namespace

QString PositionSection::constraintTitle(Constraint c, bool horizontal) {
    switch (c) {
    case Constraint::min:
        return horizontal ? QStringLiteral("Left") : QStringLiteral("Top");
    case Constraint::max:
        return horizontal ? QStringLiteral("Right") : QStringLiteral("Bottom");
    case Constraint::stretch:
        return horizontal ? QStringLiteral("Left and right") : QStringLiteral("Top and bottom");
    case Constraint::center:
        return QStringLiteral("Center");
    case Constraint::scale:
        return QStringLiteral("Scale");
    }
    return {};
}

PositionSection::PositionSection(Editor& editor, MenuPanel::Session& menus, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus) {
    setObjectName(QStringLiteral("PositionSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    align_[0] = new IconGroup({});
    align_[1] = new IconGroup({});
    distribute_ = new IconMenu(menus_, QStringLiteral("distribute.horizontal.center"),
                               QStringLiteral("Distribute and tidy up"), {});
    rows->addWidget(new Row2({QStringLiteral("Alignment"), std::nullopt}, align_[0], align_[1], distribute_));

    x_ = new NumberField({.label = QStringLiteral("X"),
                          .range = positionRange,
                          .step = 1,
                          .precision = 2,
                          .placeholder = QStringLiteral("Mixed"),
                          .help = QStringLiteral("X position"),
                          .onEdit = [this](const NumberEdit& e) { move(e, true); }});
    y_ = new NumberField({.label = QStringLiteral("Y"),
                          .range = positionRange,
                          .step = 1,
                          .precision = 2,
                          .placeholder = QStringLiteral("Mixed"),
                          .help = QStringLiteral("Y position"),
                          .onEdit = [this](const NumberEdit& e) { move(e, false); }});
    x_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    y_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pin_ = new IconButton({.symbol = QStringLiteral("pin"),
                           .help = QStringLiteral("Ignore auto layout (absolute position)"),
                           .size = 32});
    rows->addWidget(new Row2({QStringLiteral("Position"), std::nullopt}, x_, y_, pin_));

    auto* box = new QWidget;
    auto* boxRows = new QVBoxLayout(box);
    boxRows->setContentsMargins(0, 0, 0, 0);
    boxRows->setSpacing(8);
    auto* padFrame = new QWidget;
    padFrame->setFixedHeight(ConstraintsWidget::side);
    auto* padRow = new QHBoxLayout(padFrame);
    padRow->setContentsMargins(0, 0, 0, 0);
    pad_ = new ConstraintsWidget([this](Constraint c) { setH(c); }, [this](Constraint c) { setV(c); });
    padRow->addWidget(pad_);
    padRow->addStretch(1);
    boxRows->addWidget(padFrame);
    hMenu_ = new MenuField<Constraint>(menus_, {.options = constraintOptions(true),
                                                .onSelect = [this](Constraint c) { setH(c); }});
    vMenu_ = new MenuField<Constraint>(menus_, {.options = constraintOptions(false),
                                                .onSelect = [this](Constraint c) { setV(c); }});
    hMenu_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    vMenu_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    boxRows->addWidget(new Row2({QStringLiteral("Horizontal"), QStringLiteral("Vertical")}, hMenu_, vMenu_));
    constraints_ = new Captioned(QStringLiteral("Constraints"), box);
    rows->addWidget(constraints_);

    rotation_ = new NumberField({.unit = QStringLiteral("°"),
                                 .range = {-360, 360},
                                 .step = 1,
                                 .precision = 2,
                                 .placeholder = QStringLiteral("Mixed"),
                                 .help = QStringLiteral("Rotation"),
                                 .onEdit = [this](const NumberEdit& e) { rotate(e); }});
    rotation_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rotateGroup_ = new IconGroup({});
    rotateGroup_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rows->addWidget(new Row2({QStringLiteral("Rotation"), std::nullopt}, rotation_, rotateGroup_));

    section_ = new InspectorSection({.title = QStringLiteral("Position")}, [content] { return content; });
    outer->addWidget(section_);
    refresh();
}

void PositionSection::setRecord(const DesignSnapshot::Position& s) {
    s_ = s;
    refresh();
}

void PositionSection::refresh() {
    const bool alignable = s_.canAlign && !s_.readOnly;
    const auto alignItem = [this, alignable](const char* symbol, const char* help, commands::AlignEdge edge) {
        return IconGroup::Item{QString::fromUtf8(symbol), QString::fromUtf8(help), alignable,
                               [this, edge] { commands::align(editor_, edge); }};
    };
    align_[0]->setItems({alignItem("vertical-alignment-left", "Align left  Alt+A", commands::AlignEdge::left),
                         alignItem("vertical-alignment-center", "Align horizontal centres  Alt+H",
                                   commands::AlignEdge::hCenter),
                         alignItem("vertical-alignment-right", "Align right  Alt+D", commands::AlignEdge::right)});
    align_[1]->setItems({alignItem("horizontal-alignment-top", "Align top  Alt+W", commands::AlignEdge::top),
                         alignItem("horizontal-alignment-center", "Align vertical centres  Alt+V",
                                   commands::AlignEdge::vCenter),
                         alignItem("horizontal-alignment-bottom", "Align bottom  Alt+S", commands::AlignEdge::bottom)});
    distribute_->entries = [this]() -> std::vector<std::optional<DarkMenu::Item>> {
        const bool distribute = s_.canDistribute && !s_.inInstance;
        return {DarkMenu::Item{.title = QStringLiteral("Distribute horizontal spacing"),
                               .symbol = QStringLiteral("distribute.horizontal.center"),
                               .shortcut = QStringLiteral("⌥⇧H"),
                               .enabled = distribute,
                               .action = [this] { commands::distribute(editor_, commands::Axis::horizontal); }},
                DarkMenu::Item{.title = QStringLiteral("Distribute vertical spacing"),
                               .symbol = QStringLiteral("distribute.vertical.center"),
                               .shortcut = QStringLiteral("⌥⇧V"),
                               .enabled = distribute,
                               .action = [this] { commands::distribute(editor_, commands::Axis::vertical); }},
                std::nullopt,
                DarkMenu::Item{.title = QStringLiteral("Tidy up"),
                               .symbol = QStringLiteral("square.grid.3x3.square"),
                               .shortcut = QStringLiteral("⌥⇧T"),
                               .enabled = s_.count > 1 && !s_.inInstance,
                               .action = [this] { commands::tidyUp(editor_); }}};
    };

    NumberField::Options xo = x_->options();
    xo.value = s_.x.value();
    xo.isEnabled = !s_.readOnly;
    x_->setOptions(std::move(xo));
    NumberField::Options yo = y_->options();
    yo.value = s_.y.value();
    yo.isEnabled = !s_.readOnly;
    y_->setOptions(std::move(yo));

    const bool inAutoLayout = s_.context.value() == ParentContext::autoLayout;
    const bool absolute = s_.positioning.value() == LayoutPositioning::absolute;
    pin_->setVisible(inAutoLayout);
    pin_->setOptions({.symbol = QStringLiteral("pin"),
                      .help = QStringLiteral("Ignore auto layout (absolute position)"),
                      .isOn = absolute,
                      .size = 32,
                      .isEnabled = !s_.inInstance,
                      .action = [this, absolute] {
                          const LayoutPositioning next = absolute ? LayoutPositioning::auto_ : LayoutPositioning::absolute;
                          editor_.update("Ignore auto layout", std::nullopt,
                                         [next](Node& n) { n.layoutChild.positioning = next; });
                      }});

    const bool showsConstraints =
        !s_.inInstance && (s_.context.value() == ParentContext::frame || (inAutoLayout && absolute));
    constraints_->setVisible(showsConstraints);
    pad_->setValues(s_.constraintH.value(), s_.constraintV.value());
    auto ho = hMenu_->options();
    ho.title = (s_.constraintH.value() ? constraintTitle(*s_.constraintH.value(), true) : QStringLiteral("Mixed"));
    ho.selection = s_.constraintH.value();
    hMenu_->setOptions(std::move(ho));
    auto vo = vMenu_->options();
    vo.title = (s_.constraintV.value() ? constraintTitle(*s_.constraintV.value(), false) : QStringLiteral("Mixed"));
    vo.selection = s_.constraintV.value();
    vMenu_->setOptions(std::move(vo));

    NumberField::Options ro = rotation_->options();
    ro.value = s_.rotation.value();
    ro.isEnabled = !s_.inInstance;
    rotation_->setOptions(std::move(ro));
    const bool turnable = !s_.inInstance;
    rotateGroup_->setItems(
        {{QStringLiteral("rotate.right"), QStringLiteral("Rotate 90°"), turnable, [this] { rotate90(); }},
         {QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"),
          QStringLiteral("Flip horizontal  Shift+H"), turnable,
          [this] { commands::flip(editor_, commands::Axis::horizontal); }},
         {QStringLiteral("arrow.up.and.down.righttriangle.up.righttriangle.down"),
          QStringLiteral("Flip vertical  Shift+V"), turnable,
          [this] { commands::flip(editor_, commands::Axis::vertical); }}});
    section_->setOptions(section_->options());
}

void PositionSection::move(const NumberEdit& edit, bool x) {
    const Mixed<double>& folded = x ? s_.x : s_.y;
    if (folded.value()) {
        const double next = edit(*folded.value());
        commands::setPosition(editor_, x ? std::optional(next) : std::nullopt, x ? std::nullopt : std::optional(next),
                              std::nullopt, commands::EditMode::live);
    } else {
        const std::vector<NodeID> ids = editor_.selection();
        for (NodeID id : ids) {
            const Node* n = editor_.document().find(id);
            if (!n) {
                continue;
            }
            const Rect box = n->frameInParent();
            const double next = edit(x ? box.minX() : box.minY());
            commands::setPosition(editor_, x ? std::optional(next) : std::nullopt,
                                  x ? std::nullopt : std::optional(next), std::vector<NodeID>{id},
                                  commands::EditMode::live);
        }
    }
    if (edit.phase == NumberEdit::Phase::commit) {
        editor_.commit("Move", false);
    }
}

void PositionSection::rotate(const NumberEdit& edit) {
    if (s_.rotation.value()) {
        commands::setRotation(editor_, edit(*s_.rotation.value()), std::nullopt, commands::EditMode::live);
    } else {
        const std::vector<NodeID> ids = editor_.selection();
        for (NodeID id : ids) {
            if (const Node* n = editor_.document().find(id)) {
                commands::setRotation(editor_, edit(shownDegrees(*n)), std::vector<NodeID>{id},
                                      commands::EditMode::live);
            }
        }
    }
    if (edit.phase == NumberEdit::Phase::commit) {
        editor_.commit("Rotate", false);
    }
}

void PositionSection::rotate90() {
    const std::vector<NodeID> ids = editor_.selection();
    for (NodeID id : ids) {
        if (const Node* n = editor_.document().find(id)) {
            commands::setRotation(editor_, shownDegrees(*n) + 90, std::vector<NodeID>{id}, commands::EditMode::live);
        }
    }
    editor_.commit("Rotate 90°", false);
}

void PositionSection::setH(Constraint c) {
    editor_.update("Constraints", std::nullopt, [c](Node& n) { n.constraints.horizontal = c; });
}

void PositionSection::setV(Constraint c) {
    editor_.update("Constraints", std::nullopt, [c](Node& n) { n.constraints.vertical = c; });
}

} // namespace pelto
