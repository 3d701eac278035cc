#include "ui/inspector/LayoutSection.h"

#include "commands/AutoLayoutInference.h"
#include "commands/Hug.h"
#include "commands/Setters.h"
#include "commands/VariableCommands.h"
#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "editor/Editor.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FieldBinding.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/NumberExpression.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/PickList.h"
#include "ui/controls/VariableBinding.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/controls/OverlayHost.h"
#include "ui/inspector/AlignmentGrid.h"
#include "ui/inspector/AutoLayoutSettings.h"
#include "ui/inspector/GeometryEditing.h"
#include "ui/inspector/GridTracks.h"
#include "ui/inspector/InspectorForms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <set>

namespace pelto {
namespace {

using GeometryEditing::unbind;

/// The chevron inside a size field that opens its resizing menu, with the sizing word before it.
class SizeMenuButton final : public ClickArea {
public:
    SizeMenuButton(std::function<void()> open, QWidget* parent = nullptr) : ClickArea(parent), open_(std::move(open)) {
        setToolTip(QStringLiteral("Resizing, min and max"));
    }
    void setMode(QString mode, bool enabled) {
        mode_ = std::move(mode);
        enabled_ = enabled;
        updateGeometry();
        update();
    }
    [[nodiscard]] QSize sizeHint() const override {
        const int text = mode_.isEmpty() ? 0 : QFontMetrics(DS::Font::small().font()).horizontalAdvance(mode_) + 2;
        return {4 + text + int(AppIcons::side(DS::Icon::xs().size())) + 4, 32};
    }
    /// The chevron alone: a narrow field keeps its value and drops the mode's word first.
    [[nodiscard]] QSize minimumSizeHint() const override {
        return {4 + int(AppIcons::side(DS::Icon::xs().size())) + 4, 32};
    }

protected:
    bool takesClicks() const override { return enabled_; }
    void clicked() override {
        if (open_) {
            open_();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = DS::Color::textSecondary.resolve(appearanceOf(palette()));
        p.setOpacity(enabled_ ? 1 : 0.45);
        const double icon = AppIcons::side(DS::Icon::xs().size());
        if (!mode_.isEmpty()) {
            p.setFont(DS::Font::small().font());
            p.setPen(colour);
            const int room = std::max(0, int(width() - 8 - icon - 2));
            // A word cut to "Mi…" reads as nothing: it shows whole or not at all (the menu still says it).
            if (p.fontMetrics().horizontalAdvance(mode_) <= room) {
                p.drawText(QRectF(4, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft, mode_);
            }
        }
        AppIcons::paint(p, "chevron-bottom", QRectF(width() - 4 - icon, (height() - icon) / 2, icon, icon), colour);
    }

private:
    std::function<void()> open_;
    QString mode_;
    bool enabled_ = true;
};

/// The four padding sides by number: left, right, top, bottom.
double& side(EdgeInsets4& e, int s) {
    switch (s) {
    case 0:
        return e.left;
    case 1:
        return e.right;
    case 2:
        return e.top;
    default:
        return e.bottom;
    }
}

constexpr std::string_view padKeys[] = {BindKey::paddingLeft, BindKey::paddingRight, BindKey::paddingTop,
                                        BindKey::paddingBottom};

/// The four limits in their row order: short label, long label, binding key.
struct LimitRow {
    const char* shortLabel;
    const char* longLabel;
    std::string_view key;
    bool width;
    bool minimum;
};
constexpr LimitRow limitTable[] = {
    {"Min W", "Min width", BindKey::minWidth, true, true},
    {"Max W", "Max width", BindKey::maxWidth, true, false},
    {"Min H", "Min height", BindKey::minHeight, false, true},
    {"Max H", "Max height", BindKey::maxHeight, false, false},
};

OptionalBox<double>& limitOf(Node& n, int index) {
    switch (index) {
    case 0:
        return n.minWidth;
    case 1:
        return n.maxWidth;
    case 2:
        return n.minHeight;
    default:
        return n.maxHeight;
    }
}

const Mixed<std::optional<double>>& limitOf(const DesignSnapshot::Layout& s, int index) {
    switch (index) {
    case 0:
        return s.minW;
    case 1:
        return s.maxW;
    case 2:
        return s.minH;
    default:
        return s.maxH;
    }
}

/// "Set" is a single present value; mixed counts too. A single absent value and none do not.
bool setOrMixed(const Mixed<std::optional<double>>& m) {
    return m.isMixed() || (m.value() && m.value()->has_value());
}

/// The value two sides show together: theirs when equal, none when both are none, else mixed.
std::optional<double> joined(const Mixed<double>& a, const Mixed<double>& b) {
    return a.value() && b.value() && *a.value() == *b.value() ? a.value() : std::nullopt;
}

NumberField* padNumber(QString help, std::function<void(const NumberEdit&)> onEdit) {
    auto* f = new NumberField({.range = {0, 1e6},
                               .step = 1,
                               .precision = 2,
                               .placeholder = QStringLiteral("Mixed"),
                               .help = std::move(help),
                               .onEdit = std::move(onEdit)});
    f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return f;
}

} // namespace

std::optional<LayoutSection::Flow> LayoutSection::flowOf(const DesignSnapshot::Layout& s) {
    if (!s.mode.value()) {
        return std::nullopt;
    }
    const bool wraps = s.wrap.value() == true;
    switch (*s.mode.value()) {
    case LayoutMode::none:
        return Flow::none;
    case LayoutMode::horizontal:
        return wraps ? Flow::wrap : Flow::horizontal;
    case LayoutMode::vertical:
        return wraps ? Flow::wrap : Flow::vertical;
    case LayoutMode::grid:
        return Flow::grid;
    }
    return std::nullopt;
}

void LayoutSection::setFlow(Node& node, Flow flow) {
    AutoLayout& l = node.layout;
    switch (flow) {
    case Flow::none:
        break;
    case Flow::vertical:
        l.mode = LayoutMode::vertical;
        l.wrap = false;
        break;
    case Flow::horizontal:
        l.mode = LayoutMode::horizontal;
        l.wrap = false;
        break;
    case Flow::wrap:
        if (l.mode == LayoutMode::vertical) {
            l.wrap = true;
        } else {
            l.mode = LayoutMode::horizontal;
            l.wrap = true;
            if (node.sizingH == SizingMode::hug) {
                node.sizingH = SizingMode::fixed;
            }
        }
        break;
    case Flow::grid:
        l.mode = LayoutMode::grid;
        l.wrap = false;
        if (l.columns.empty()) {
            l.columns = {{GridTrackSizing::flex, 1}, {GridTrackSizing::flex, 1}};
        }
        if (l.rows.empty()) {
            l.rows = {{GridTrackSizing::hug, 1}, {GridTrackSizing::hug, 1}};
        }
        break;
    }
}

LayoutSection::LayoutSection(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(overlays) {
    setObjectName(QStringLiteral("LayoutSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    flow_ = new SegmentedIcons<Flow>({{Flow::none, QStringLiteral("hashtag"), QStringLiteral("Freeform")},
                                      {Flow::vertical, QStringLiteral("arrow-down"), QStringLiteral("Vertical")},
                                      {Flow::horizontal, QStringLiteral("arrow-right"), QStringLiteral("Horizontal")},
                                      {Flow::wrap, QStringLiteral("return"), QStringLiteral("Wrap")},
                                      {Flow::grid, QStringLiteral("dot-grid-3x3"), QStringLiteral("Grid")}},
                                     std::nullopt, [this](Flow f) { chooseFlow(f); });
    flowRow_ = new FullRow(flow_);
    rows->addWidget(flowRow_);

    const auto sizeField = [this](bool width) {
        auto* f = new NumberField({.label = width ? QStringLiteral("W") : QStringLiteral("H"),
                                   .range = {0, 1e7},
                                   .step = 1,
                                   .precision = 2,
                                   .placeholder = QStringLiteral("Mixed"),
                                   .help = width ? QStringLiteral("Width") : QStringLiteral("Height"),
                                   .onEdit = [this, width](const NumberEdit& e) { resize(e, width); }});
        f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        f->setTrailing(new SizeMenuButton([this, width] { openSizeMenu(width); }));
        return f;
    };
    w_ = sizeField(true);
    h_ = sizeField(false);
    lock_ = new IconButton({.symbol = QStringLiteral("chain-link-1"), .help = QStringLiteral("Lock aspect ratio"), .size = 32});
    rows->addWidget(new Row2({QStringLiteral("Dimensions"), std::nullopt}, w_, h_, lock_));

    for (int i = 0; i < 4; ++i) {
        const LimitRow& limit = limitTable[i];
        limitFields_[i] = new NumberField({.label = QString::fromUtf8(limit.shortLabel),
                                           .range = {0, 1e7},
                                           .step = 1,
                                           .precision = 2,
                                           .placeholder = QStringLiteral("Mixed"),
                                           .help = QString::fromUtf8(limit.longLabel),
                                           .onEdit = [this, i](const NumberEdit& e) { editLimit(e, i); }});
        limitFields_[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* label = new QLabel(QString::fromUtf8(limit.longLabel));
        label->setFont(DS::Font::body().font());
        followToken(*label, QPalette::WindowText, DS::Color::textSecondary);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QString remove = QStringLiteral("Remove ") + QString::fromUtf8(limit.longLabel).toLower();
        limitRemove_[i] = new IconButton(
            {.symbol = QStringLiteral("minus-large"), .help = remove, .size = 32, .action = [this, i] { removeLimit(i); }});
        limitRows_[i] = new Row2({std::nullopt, std::nullopt}, limitFields_[i], label, limitRemove_[i]);
        rows->addWidget(limitRows_[i]);
    }

    block_ = new QWidget;
    auto* blockRows = new QVBoxLayout(block_);
    blockRows->setContentsMargins(0, 0, 0, 0);
    blockRows->setSpacing(8);
    auto* captions = new QWidget;
    auto* captionRow = new QHBoxLayout(captions);
    captionRow->setContentsMargins(0, 0, 0, 0);
    captionRow->setSpacing(8);
    captionRow->addWidget(new Caption(QStringLiteral("Alignment")), 1);
    auto* gapCaption = new Caption(QStringLiteral("Gap"));
    gapCaption_ = gapCaption;
    captionRow->addWidget(gapCaption, 1);
    captionRow->addSpacing(32);
    blockRows->addWidget(captions);
    blockRows->addSpacing(-4);

    auto* controls = new QWidget;
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(8);
    grid_ = new AlignmentGrid([this](LayoutAlign p, LayoutAlign c) {
        const bool keepsSpread = s_.mode.value() != LayoutMode::grid;
        setLayout("Alignment", NumberEdit::Phase::commit, [p, c, keepsSpread](AutoLayout& l) {
            if (!(keepsSpread && l.primaryAlign == LayoutAlign::spaceBetween)) {
                l.primaryAlign = p;
            }
            l.counterAlign = c;
        });
    });
    controlRow->addWidget(grid_, 1, Qt::AlignTop);
    auto* gapColumn = new QWidget;
    auto* gaps = new QVBoxLayout(gapColumn);
    gaps->setContentsMargins(0, 0, 0, 0);
    gaps->setSpacing(8);
    gap_ = new NumberField({.range = {-1e9, 1e9},
                            .step = 1,
                            .precision = 2,
                            .placeholder = QStringLiteral("Mixed"),
                            .onEdit = [this](const NumberEdit& e) {
                                // A typed gap is the layer's own: its token binding goes, as a
                                // padding's does, or the next binding pass would write the token back.
                                setLayout("Gap", e.phase,
                                          [e](AutoLayout& l) {
                                              l.gap = e(l.gap);
                                              if (l.primaryAlign == LayoutAlign::spaceBetween) {
                                                  l.primaryAlign = LayoutAlign::min;
                                              }
                                          },
                                          {std::string(BindKey::gap)});
                            }});
    gaps->addWidget(gap_);
    counterGap_ = new NumberField({.range = {-1e9, 1e9},
                                   .step = 1,
                                   .precision = 2,
                                   .placeholder = QStringLiteral("Mixed"),
                                   .onEdit = [this](const NumberEdit& e) {
                                       setLayout("Gap", e.phase,
                                                 [e](AutoLayout& l) {
                                                     l.counterGap = e(l.counterGap);
                                                     l.counterSpaceBetween = false;
                                                 },
                                                 {std::string(BindKey::counterGap)});
                                   }});
    counterGapBox_ = new Captioned(QStringLiteral("Line gap"), counterGap_);
    gaps->addWidget(counterGapBox_);
    controlRow->addWidget(gapColumn, 1, Qt::AlignTop);
    auto* buttons = new QWidget;
    buttons->setFixedWidth(32);
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(8);
    autoGap_ = new IconButton({.symbol = QStringLiteral("arrow-expand-hor"), .help = QStringLiteral("Auto gap (space between)"), .size = 32});
    buttonColumn->addWidget(autoGap_);
    settings_ = new IconButton({.symbol = QStringLiteral("settings-slider-hor"),
                                .help = QStringLiteral("Auto layout settings"),
                                .size = 32,
                                .action = [this] { settingsHost_->setPresented(!settingsHost_->isPresented()); }});
    buttonColumn->addWidget(settings_);
    buttonColumn->addStretch(1);
    settingsHost_ = new OverlayHost(overlays_, *settings_, AutoLayoutSettings::width, OverlayPlacement::leftOfColumn);
    settingsHost_->content = [this]() -> std::unique_ptr<QWidget> {
        return AutoLayoutSettings::make(
            s_, menus_,
            [this](const std::string& name, NumberEdit::Phase phase, const std::function<void(AutoLayout&)>& change) {
                setLayout(name, phase, change);
            },
            [this] { settingsHost_->setPresented(false); });
    };
    controlRow->addWidget(buttons, 0, Qt::AlignTop);
    blockRows->addWidget(controls);

    pads_[0] = padNumber(QStringLiteral("Horizontal padding"), [this](const NumberEdit& e) { editPadding(e, {0, 1}); });
    pads_[1] = padNumber(QStringLiteral("Vertical padding"), [this](const NumberEdit& e) { editPadding(e, {2, 3}); });
    pads_[2] = padNumber(QStringLiteral("Left padding"), [this](const NumberEdit& e) { editPadding(e, {0}); });
    pads_[3] = padNumber(QStringLiteral("Top padding"), [this](const NumberEdit& e) { editPadding(e, {2}); });
    pads_[4] = padNumber(QStringLiteral("Right padding"), [this](const NumberEdit& e) { editPadding(e, {1}); });
    pads_[5] = padNumber(QStringLiteral("Bottom padding"), [this](const NumberEdit& e) { editPadding(e, {3}); });
    const auto toggle = [this] {
        return new IconButton({.symbol = QStringLiteral("square.dashed.inset.filled"),
                               .help = QStringLiteral("Individual padding"),
                               .size = 32,
                               .action = [this] {
                                   paddingExpanded_ = !paddingExpanded_;
                                   refresh();
                               }});
    };
    padToggle_ = toggle();
    padToggle2_ = toggle();
    paddingCollapsed_ = new Row2({QStringLiteral("Padding X"), QStringLiteral("Padding Y")}, pads_[0], pads_[1], padToggle_);
    blockRows->addWidget(paddingCollapsed_);
    paddingExpandedRows_ = new QWidget;
    auto* expandedRows = new QVBoxLayout(paddingExpandedRows_);
    expandedRows->setContentsMargins(0, 0, 0, 0);
    expandedRows->setSpacing(8);
    expandedRows->addWidget(new Row2({QStringLiteral("Padding left"), QStringLiteral("Padding top")}, pads_[2], pads_[3], padToggle2_));
    expandedRows->addWidget(new Row2({QStringLiteral("Padding right"), QStringLiteral("Padding bottom")}, pads_[4], pads_[5]));
    blockRows->addWidget(paddingExpandedRows_);

    tracks_ = new GridTracks(menus_, [this](const std::string& name, NumberEdit::Phase phase,
                                            const std::function<void(AutoLayout&)>& change) { setLayout(name, phase, change); });
    blockRows->addWidget(tracks_);
    rows->addWidget(block_);

    clip_ = new SmallCheckbox(QStringLiteral("Clip content"), std::nullopt, [this](bool on) {
        editor_.update("Clip content", std::nullopt, [on](Node& n) { n.clipsContent = on; });
    });
    rows->addWidget(clip_);

    section_ = new InspectorSection(
        {.title = QStringLiteral("Layout")}, [content] { return content; },
        [this] {
            header_ = new IconButton({.symbol = QStringLiteral("layout-half"), .size = 32});
            return header_;
        });
    outer->addWidget(section_);
    refresh();
}

LayoutSection::~LayoutSection() = default;

SegmentStrip& LayoutSection::flowStrip() const {
    return *flow_;
}

void LayoutSection::setRecord(const DesignSnapshot::Layout& s) {
    s_ = s;
    refresh();
}

void LayoutSection::refresh() {
    const bool on = s_.frameLike && s_.mode.value() && *s_.mode.value() != LayoutMode::none;
    const bool isGrid = s_.mode.value() == LayoutMode::grid;
    InspectorSection::Options so = section_->options();
    so.title = on ? QStringLiteral("Auto layout") : QStringLiteral("Layout");
    section_->setOptions(so);
    if (header_) {
        header_->setVisible(s_.canAddAutoLayout);
        if (on) {
            header_->setOptions({.symbol = QStringLiteral("minus-large"),
                                 .help = QStringLiteral("Remove auto layout  Alt+Shift+A"),
                                 .size = 32,
                                 .action = [this] { commands::removeAutoLayout(editor_); }});
        } else {
            header_->setOptions({.symbol = QStringLiteral("layout-half"),
                                 .help = QStringLiteral("Add auto layout  Shift+A"),
                                 .size = 32,
                                 .action = [this] { commands::addAutoLayout(editor_); }});
        }
    }

    flowRow_->setVisible(s_.frameLike);
    flow_->setSelection(flowOf(s_));
    flow_->setEnabled(s_.canAddAutoLayout);

    // Token bindings act on the selection; the field shows the token every folded layer shares.
    const auto bind = [this](NumberField::Options& o, std::vector<std::string> keys) {
        o.bind = FieldBinding(editor_, std::move(keys), s_.bound, VariableType::number);
        o.menus = &menus_;
        o.overlays = &overlays_;
    };
    const auto sizeOptions = [this, &bind](NumberField& f, const Mixed<double>& v, const Mixed<SizingMode>& sizing) {
        NumberField::Options o = f.options();
        o.value = v.value();
        o.isEnabled = !s_.readOnly;
        bind(o, {std::string(&f == w_ ? BindKey::width : BindKey::height)});
        f.setOptions(std::move(o));
        QString mode;
        if (sizing.isMixed()) {
            mode = QStringLiteral("Mixed");
        } else if (sizing.value() == SizingMode::hug) {
            mode = QStringLiteral("Hug");
        } else if (sizing.value() == SizingMode::fill) {
            mode = QStringLiteral("Fill");
        }
        // The menu button is the field's trailing view.
        for (QObject* child : f.children()) {
            if (auto* b = dynamic_cast<SizeMenuButton*>(child)) {
                b->setMode(mode, !s_.readOnly);
            }
        }
    };
    sizeOptions(*w_, s_.w, s_.sizingH);
    sizeOptions(*h_, s_.h, s_.sizingV);
    for (int i = 0; i < 4; ++i) {
        const Mixed<std::optional<double>>& limit = limitOf(s_, i);
        limitRows_[i]->setVisible(setOrMixed(limit));
        NumberField::Options lo = limitFields_[i]->options();
        lo.value = limit.value() && limit.value()->has_value() ? std::optional(**limit.value()) : std::nullopt;
        lo.isEnabled = !s_.readOnly;
        bind(lo, {std::string(limitTable[i].key)});
        limitFields_[i]->setOptions(std::move(lo));
        IconButton::Options ro = limitRemove_[i]->options();
        ro.isEnabled = !s_.readOnly;
        limitRemove_[i]->setOptions(std::move(ro));
    }
    const bool locked = s_.aspectLocked.value() == true;
    lock_->setOptions({.symbol = QStringLiteral("chain-link-1"),
                       .help = QStringLiteral("Lock aspect ratio"),
                       .isOn = locked,
                       .size = 32,
                       .action = [this, locked] {
                           editor_.update("Lock aspect ratio", std::nullopt, [locked](Node& n) { n.aspectLocked = !locked; });
                       }});

    block_->setVisible(on);
    if (on) {
        const bool spread = s_.primaryAlign.value() == LayoutAlign::spaceBetween;
        const bool horizontal = s_.mode.value() == LayoutMode::horizontal || isGrid;
        grid_->setValues(horizontal, s_.primaryAlign.value(), s_.counterAlign.value());
        static_cast<Caption*>(gapCaption_)->setText(isGrid ? QStringLiteral("Column gap") : QStringLiteral("Gap"));
        NumberField::Options go = gap_->options();
        go.value = spread ? std::nullopt : s_.gap.value();
        go.placeholder = spread ? QStringLiteral("Auto") : QStringLiteral("Mixed");
        go.help = isGrid ? QStringLiteral("Gap between columns")
                         : QStringLiteral("Gap between items (type “auto” for space between)");
        go.onAuto = isGrid ? std::function<void()>() : [this] {
            setLayout("Auto gap", NumberEdit::Phase::commit, [](AutoLayout& l) { l.primaryAlign = LayoutAlign::spaceBetween; });
        };
        bind(go, {std::string(BindKey::gap)});
        gap_->setOptions(std::move(go));
        const bool counterShown = s_.wrap.value() == true || isGrid;
        counterGapBox_->setVisible(counterShown);
        if (counterShown) {
            const bool counterSpread = s_.counterSpaceBetween.value() == true;
            NumberField::Options co = counterGap_->options();
            co.value = counterSpread ? std::nullopt : s_.counterGap.value();
            co.placeholder = counterSpread ? QStringLiteral("Auto") : QStringLiteral("Mixed");
            co.help = isGrid ? QStringLiteral("Gap between rows") : QStringLiteral("Gap between wrapped lines");
            bind(co, {std::string(BindKey::counterGap)});
            counterGap_->setOptions(std::move(co));
            for (QObject* child : counterGapBox_->children()) {
                if (auto* c = dynamic_cast<Caption*>(child)) {
                    c->setText(isGrid ? QStringLiteral("Row gap") : QStringLiteral("Line gap"));
                }
            }
        }
        autoGap_->setOptions({.symbol = QStringLiteral("arrow-expand-hor"),
                              .help = QStringLiteral("Auto gap (space between)"),
                              .isOn = spread,
                              .size = 32,
                              .isEnabled = !isGrid,
                              .action = [this, spread] {
                                  const LayoutAlign next = spread ? LayoutAlign::min : LayoutAlign::spaceBetween;
                                  setLayout("Auto gap", NumberEdit::Phase::commit,
                                            [next](AutoLayout& l) { l.primaryAlign = next; });
                              }});
        const std::optional<double> values[] = {joined(s_.padL, s_.padR), joined(s_.padT, s_.padB), s_.padL.value(),
                                                s_.padT.value(), s_.padR.value(), s_.padB.value()};
        const std::vector<std::vector<int>> padSides = {{0, 1}, {2, 3}, {0}, {2}, {1}, {3}};
        for (int i = 0; i < 6; ++i) {
            NumberField::Options po = pads_[i]->options();
            po.value = values[i];
            std::vector<std::string> keys;
            for (int side : padSides[std::size_t(i)]) {
                keys.emplace_back(padKeys[side]);
            }
            bind(po, std::move(keys));
            pads_[i]->setOptions(std::move(po));
        }
        paddingCollapsed_->setVisible(!paddingExpanded_);
        paddingExpandedRows_->setVisible(paddingExpanded_);
        for (IconButton* t : {padToggle_, padToggle2_}) {
            IconButton::Options to = t->options();
            to.isOn = paddingExpanded_;
            t->setOptions(std::move(to));
        }
        tracks_->setVisible(isGrid);
        if (isGrid) {
            tracks_->setTracks(s_.columns, s_.rows);
        }
    }
    if (!on && settingsHost_->isPresented()) {
        settingsHost_->setPresented(false);
    } else if (settingsHost_->isPresented()) {
        settingsHost_->update();
    }
    clip_->setVisible(s_.frameLike);
    clip_->setOn(s_.clips.value());
    section_->setOptions(section_->options());
}

void LayoutSection::setLayout(const std::string& name, NumberEdit::Phase phase,
                              const std::function<void(AutoLayout&)>& change,
                              std::vector<std::string> unbound) {
    GeometryEditing::applyLive(editor_, name, phase, [&change, &unbound](Node& n) {
        if (isFrameLike(n.kind)) {
            change(n.layout);
            for (const std::string& key : unbound) {
                unbind(n, {key});
            }
        }
    });
}

void LayoutSection::chooseFlow(Flow flow) {
    if (flow == Flow::none) {
        commands::removeAutoLayout(editor_);
        return;
    }
    if (s_.mode.value() == LayoutMode::none) {
        commands::addAutoLayout(editor_);
    }
    editor_.update("Auto layout flow", std::nullopt, [flow](Node& n) {
        if (isFrameLike(n.kind)) {
            setFlow(n, flow);
        }
    });
}

void LayoutSection::resize(const NumberEdit& edit, bool width) {
    const std::string_view key = width ? BindKey::width : BindKey::height;
    editor_.updateLive(std::nullopt, [width, key](Node& n) {
        unbind(n, {key});
        SizingMode& sizing = width ? n.sizingH : n.sizingV;
        if (sizing != SizingMode::fixed) {
            sizing = SizingMode::fixed;
        }
        commands::syncTextResizeFromSizing(n);
    });
    const Mixed<double>& folded = width ? s_.w : s_.h;
    if (folded.value()) {
        const double next = edit(*folded.value());
        commands::setSize(editor_, width ? std::optional(next) : std::nullopt, width ? std::nullopt : std::optional(next),
                          std::nullopt, commands::EditMode::live);
    } else {
        const std::vector<NodeID> ids = editor_.selection();
        for (NodeID id : ids) {
            const Node* n = editor_.document().find(id);
            if (!n) {
                continue;
            }
            const double next = edit(width ? n->width() : n->height());
            commands::setSize(editor_, width ? std::optional(next) : std::nullopt,
                              width ? std::nullopt : std::optional(next), std::vector<NodeID>{id},
                              commands::EditMode::live);
        }
    }
    if (edit.phase == NumberEdit::Phase::commit) {
        editor_.commit("Resize", false);
    }
}

void LayoutSection::setSizing(SizingMode mode, bool horizontal) {
    const std::string_view key = horizontal ? BindKey::width : BindKey::height;
    editor_.update("Resizing", std::nullopt, [mode, horizontal, key](Node& n) {
        (horizontal ? n.sizingH : n.sizingV) = mode;
        if (mode != SizingMode::fixed) {
            unbind(n, {key});
        }
        commands::syncTextResizeFromSizing(n);
    });
}

std::vector<std::optional<DarkMenu::Item>> LayoutSection::sizeEntries(bool width) {
    const Mixed<SizingMode>& sizing = width ? s_.sizingH : s_.sizingV;
    const Mixed<double>& size = width ? s_.w : s_.h;
    const QString sizeText =
        size.value() ? NumberExpression::format(*size.value(), 2) : QStringLiteral("Mixed");
    std::vector<std::optional<DarkMenu::Item>> out;
    out.push_back(DarkMenu::Item{.title = (width ? QStringLiteral("Fixed width (") : QStringLiteral("Fixed height (")) +
                                          sizeText + QStringLiteral(")"),
                                 .checked = sizing.value() == SizingMode::fixed,
                                 .action = [this, width] { setSizing(SizingMode::fixed, width); }});
    if (s_.canHug) {
        out.push_back(DarkMenu::Item{.title = QStringLiteral("Hug contents"),
                                     .checked = sizing.value() == SizingMode::hug,
                                     .action = [this, width] { setSizing(SizingMode::hug, width); }});
    }
    if (s_.canFill) {
        out.push_back(DarkMenu::Item{.title = QStringLiteral("Fill container"),
                                     .checked = sizing.value() == SizingMode::fill,
                                     .action = [this, width] { setSizing(SizingMode::fill, width); }});
    }
    out.emplace_back(std::nullopt);
    const int minimum = width ? 0 : 2;
    const int maximum = minimum + 1;
    const bool anySet = setOrMixed(limitOf(s_, minimum)) || setOrMixed(limitOf(s_, maximum));
    if (!setOrMixed(limitOf(s_, minimum))) {
        out.push_back(DarkMenu::Item{.title = width ? QStringLiteral("Add min width…") : QStringLiteral("Add min height…"),
                                     .action = [this, minimum] { addLimit(minimum); }});
    }
    if (!setOrMixed(limitOf(s_, maximum))) {
        out.push_back(DarkMenu::Item{.title = width ? QStringLiteral("Add max width…") : QStringLiteral("Add max height…"),
                                     .action = [this, maximum] { addLimit(maximum); }});
    }
    if (anySet) {
        out.push_back(DarkMenu::Item{.title = QStringLiteral("Remove min and max"), .action = [this, minimum, maximum] {
                                         editor_.update("Remove min and max", std::nullopt, [minimum, maximum](Node& n) {
                                             limitOf(n, minimum).reset();
                                             limitOf(n, maximum).reset();
                                             unbind(n, {limitTable[minimum].key, limitTable[maximum].key});
                                         });
                                     }});
    }
    return out;
}

void LayoutSection::addLimit(int index) {
    const bool width = limitTable[index].width;
    editor_.update(limitTable[index].minimum ? "Add min size" : "Add max size", std::nullopt, [index, width](Node& n) {
        OptionalBox<double>& limit = limitOf(n, index);
        if (!limit) {
            limit = width ? n.width() : n.height();
        }
    });
}

void LayoutSection::removeLimit(int index) {
    const std::string name = "Remove " + QString::fromUtf8(limitTable[index].longLabel).toLower().toStdString();
    editor_.update(name, std::nullopt, [index](Node& n) {
        limitOf(n, index).reset();
        unbind(n, {limitTable[index].key});
    });
}

void LayoutSection::editLimit(const NumberEdit& edit, int index) {
    GeometryEditing::applyLive(editor_, "Min / max size", edit.phase, [&edit, index](Node& n) {
        OptionalBox<double>& limit = limitOf(n, index);
        limit = edit(limit ? *limit : 0.0);
        unbind(n, {limitTable[index].key});
    });
}

std::vector<std::optional<DarkMenu::Item>> LayoutSection::allSizeEntries(bool width) {
    std::vector<std::optional<DarkMenu::Item>> out = sizeEntries(width);
    const FieldBinding binding(editor_, std::string(width ? BindKey::width : BindKey::height), s_.bound,
                               VariableType::number);
    const std::vector<PickItem> items = VariableBinding::items(binding);
    if (items.empty() && !binding.name) {
        return out;
    }
    out.emplace_back(std::nullopt);
    std::set<QString> groups;
    for (const PickItem& item : items) {
        groups.insert(item.group);
    }
    std::optional<QString> lastHeader;
    for (const PickItem& item : items) {
        if (groups.size() > 1 && lastHeader != item.group) {
            out.push_back(DarkMenu::Item{.title = item.group, .enabled = false, .isHeader = true});
            lastHeader = item.group;
        }
        const std::string id = item.id.toStdString();
        const std::vector<std::string> keys = binding.keys;
        out.push_back(DarkMenu::Item{
            .title = item.subtitle.isEmpty() ? item.title : item.title + QStringLiteral("  ·  ") + item.subtitle,
            .symbol = item.symbol.value_or(QString()),
            .checked = item.isSelected,
            .action = [this, id, keys] { commands::bindVariable(editor_, id, keys); }});
    }
    if (binding.name) {
        const std::vector<std::string> keys = binding.keys;
        out.push_back(DarkMenu::Item{.title = QStringLiteral("Detach token"),
                                     .symbol = QStringLiteral("broken-chain-link-1"),
                                     .action = [this, keys] { commands::bindVariable(editor_, std::nullopt, keys); }});
    }
    return out;
}

void LayoutSection::openSizeMenu(bool width) {
    menu_ = DarkMenu::menu(allSizeEntries(width));
    DarkMenu::popUpBelow(menus_, *menu_, width ? w_ : h_, 4);
}

void LayoutSection::editPadding(const NumberEdit& edit, std::vector<int> sides) {
    GeometryEditing::applyLive(editor_, "Padding", edit.phase, [&edit, &sides](Node& n) {
        if (!isFrameLike(n.kind)) {
            return;
        }
        const double x = GeometryEditing::nonNegative(edit(side(n.layout.padding, sides.front())));
        for (int s : sides) {
            side(n.layout.padding, s) = x;
        }
        if (sides.size() == 1) {
            unbind(n, {padKeys[sides[0]]});
        } else {
            unbind(n, {padKeys[sides[0]], padKeys[sides[1]]});
        }
    });
}

} // namespace pelto
