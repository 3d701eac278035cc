#include "ui/gallery/PanelGallery.h"

#include "core/document/styles/Styles.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/NumberExpression.h"
#include "ui/controls/OverlayManager.h"
#include "ui/foundation/DSColor.h"
#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/EffectSettings.h"
#include "ui/inspector/ExportEdits.h"
#include "ui/inspector/GridTracks.h"
#include "ui/inspector/SelectionColors.h"
#include "ui/inspector/SelectionFill.h"
#include "ui/inspector/StylesOverlay.h"
#include "ui/inspector/TextSection.h"
#include "ui/inspector/TypeDetails.h"
#include "ui/left/AssetsView.h"
#include "ui/paint/GradientBar.h"
#include "ui/paint/PaintEditor.h"
#include "ui/prototype/InteractionModel.h"
#include "ui/prototype/PrototypeTab.h"
#include "ui/tokens/VariableDetails.h"
#include "ui/tokens/VariablesModel.h"
#include "ui/toolbar/ToolbarModel.h"

#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pelto::PanelGallery {
namespace {

/// A panel with everything it stands on: the menus and overlays it opens, the state it is handed.
/// The panel goes first, before what it refers to.
class PanelHost final : public QWidget {
public:
    explicit PanelHost(Editor& editor)
        : clock(EditorClock::system()), menus(clock), overlays(clock), variables(editor) {
        column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        followToken(*this, QPalette::Window, DS::Color::panel);
        setAutoFillBackground(true);
    }
    ~PanelHost() override {
        menus.closeAll();
        overlays.closeAll();
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        interactions.setOpen(std::nullopt);
    }
    /// `content` at the top, as tall as it asks to be.
    void top(QWidget* content) { column->addWidget(content, 0, Qt::AlignTop); column->addStretch(1); }
    /// `content` filling the height, its own rows aligned to the top.
    void fill(QWidget* content, Qt::Alignment alignment = {}) { column->addWidget(content, 1, alignment); }

    std::shared_ptr<EditorClock> clock;
    MenuPanel::Session menus;
    OverlayManager overlays;
    InteractionPanelState interactions;
    VariablesContent variables;
    QVBoxLayout* column;
};

/// A drawn menu as it would open, painted in place instead of popped up: the flyout is a popup menu
/// and has no widget of its own to lay out.
class MenuPicture final : public QWidget {
public:
    MenuPicture(MenuPanel::Session& menus, std::unique_ptr<QMenu> menu, QWidget* parent)
        : QWidget(parent), menus_(menus), menu_(std::move(menu)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    [[nodiscard]] QSize sizeHint() const override {
        const QImage picture = menus_.image(*menu_, appearanceOf(palette()), 1);
        return picture.size() + QSize(2 * margin, 2 * margin);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double ratio = devicePixelRatioF();
        QImage picture = menus_.image(*menu_, appearanceOf(palette()), ratio);
        picture.setDevicePixelRatio(ratio);
        QPainter(this).drawImage(QPoint(margin, margin), picture);
    }

private:
    static constexpr int margin = 8;
    MenuPanel::Session& menus_;
    std::unique_ptr<QMenu> menu_;
};

std::unique_ptr<QMenu> flyoutMenu() {
    std::vector<std::optional<DarkMenu::Item>> items;
    for (const Tool tool : ToolInfo::groups().at(2)) {
        const ToolInfo::Row& row = ToolInfo::info(tool);
        items.push_back(DarkMenu::Item{.title = row.title,
                                       .symbol = row.symbol,
                                       .shortcut = row.shortcut,
                                       .checked = tool == Tool::rectangle,
                                       .action = [] {}});
    }
    items.push_back(DarkMenu::Item{.title = QStringLiteral("Place image…"),
                                   .symbol = QStringLiteral("images-2"),
                                   .shortcut = QStringLiteral("⇧⌘K"),
                                   .action = [] {}});
    return DarkMenu::menu(items);
}

PaintEditor* paintEditor(PanelHost& host, Editor& editor, PaintAccess access) {
    return new PaintEditor(editor, host.menus, &host.overlays, nullptr,
                           PaintEditor::Options{.access = std::move(access),
                                                .solidOnly = false,
                                                .allowsVariable = true,
                                                .initialTab = PaintEditor::Tab::custom,
                                                .embedded = false,
                                                .title = std::nullopt});
}

Paint imageSample() {
    Paint paint;
    paint.kind = PaintKind::image;
    paint.imageHash = std::string("none");
    paint.scaleMode = ImageScaleMode::fill;
    paint.filters.contrast = 0.2;
    return paint;
}

/// The first variable of the first collection, when there is one.
std::optional<std::string> firstVariable(const Document& document) {
    const std::vector<VariableCollection>& collections = document.collections.get();
    if (collections.empty() || collections.front().variableIDs.empty())
        return std::nullopt;
    return collections.front().variableIDs.front();
}

template <typename Build> double shortestOfFive(Build build) {
    double best = INFINITY;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        (void)build();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

bool near(double a, double b, double tolerance = 1e-9) {
    return std::abs(a - b) <= tolerance;
}

} // namespace

const std::vector<std::string>& names() {
    static const std::vector<std::string> all{"prototype",      "assets",      "paint-solid",     "paint-gradient",
                                              "paint-image",    "effect",      "type-details",    "tool-flyout",
                                              "variable-details", "style-editor"};
    return all;
}

std::unique_ptr<QWidget> view(std::string_view name, Editor& editor) {
    const auto& all = names();
    if (std::find(all.begin(), all.end(), name) == all.end())
        return nullptr;
    std::optional<std::string> variable;
    std::optional<std::string> textStyle;
    if (name == "variable-details") {
        variable = firstVariable(editor.document());
        if (!variable)
            return nullptr;
    }
    if (name == "style-editor") {
        const std::vector<Style> text = styles(editor.document(), StyleKind::text);
        if (text.empty())
            return nullptr;
        textStyle = text.front().id;
    }

    auto host = std::make_unique<PanelHost>(editor);
    PanelHost& h = *host;
    if (name == "prototype") {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setAlignment(Qt::AlignTop);
        scroll->setWidget(new PrototypeTab(editor, h.interactions, h.menus, h.overlays, h.clock));
        h.fill(scroll);
    } else if (name == "assets") {
        h.fill(new AssetsView(editor, h.menus));
    } else if (name == "paint-solid" || name == "paint-gradient") {
        // Full height: the editor ends in a stretch of its own.
        h.fill(paintEditor(h, editor, selectionFillAccess(editor, name == "paint-solid" ? 0 : 1)), Qt::AlignLeft);
    } else if (name == "paint-image") {
        const Paint sample = imageSample();
        h.fill(paintEditor(h, editor,
                           PaintAccess{.get = [sample]() -> std::optional<Paint> { return sample; },
                                       .set = [](NumberEdit::Phase, const PaintAccess::Mutation&) {}}),
               Qt::AlignLeft);
    } else if (name == "effect") {
        h.top(new EffectSettings(SectionContext{editor, h.menus, h.overlays}, 0, true));
    } else if (name == "type-details") {
        h.top(new TypeDetails(editor, h.menus, h.overlays, DesignSnapshot::make(editor).text));
    } else if (name == "tool-flyout") {
        h.top(new MenuPicture(h.menus, flyoutMenu(), nullptr));
    } else if (name == "variable-details") {
        h.top(new VariableDetails(h.variables, *variable));
    } else if (name == "style-editor") {
        h.top(new StyleEditor(editor, h.menus, h.overlays, *textStyle));
    }
    return host;
}

Timings benchmark(const Editor& editor) {
    Timings t;
    t.designSnapshot = shortestOfFive([&editor] { return DesignSnapshot::make(editor); });
    t.selectionColors = shortestOfFive([&editor] { return SelectionColorsSnapshot::make(editor); });
    t.toolbar = shortestOfFive([&editor] { return ToolbarSnapshot::make(editor); });
    return t;
}

Report selfTest() {
    Report report;
    const auto check = [&report](bool passed, const char* failure) {
        ++report.run;
        if (!passed)
            report.failures.emplace_back(failure);
    };
    const auto lineHeight = [](const char* text) {
        return TextSection::parseLineHeight(QString::fromUtf8(text), LineHeight::auto_);
    };
    const auto letterSpacing = [](const char* text, LetterSpacingUnit current) {
        return TextSection::parseLetterSpacing(QString::fromUtf8(text), LetterSpacing(current, 0));
    };
    const auto exportSize = [](const char* text) { return ExportEdits::parseSize(QString::fromUtf8(text)); };
    const auto isSize = [](const std::optional<std::pair<ExportConstraint, double>>& size,
                           ExportConstraint constraint, double value) {
        return size && size->first == constraint && near(size->second, value);
    };
    const auto isLineHeight = [](const std::optional<LineHeight>& h, LineHeightUnit unit, double value) {
        return h && h->unit == unit && near(h->value, value);
    };
    const auto isSpacing = [](const std::optional<LetterSpacing>& s, LetterSpacingUnit unit, double value) {
        return s && s->unit == unit && near(s->value, value);
    };

    check(NumberExpression::format(12.5, 1) + u'%' == u"12.5%", "display with unit");
    check(lineHeight("auto") == LineHeight::auto_, "line height auto");
    check(isLineHeight(lineHeight("150%"), LineHeightUnit::percent, 150), "line height percent");
    check(isLineHeight(lineHeight("24"), LineHeightUnit::pixels, 24), "line height pixels");
    check(isLineHeight(lineHeight("20+4"), LineHeightUnit::pixels, 24), "line height arithmetic");
    check(!lineHeight("x"), "line height garbage");
    check(NumberExpression::format(120, 2) + u'%' == u"120%", "line height text");
    check(isSpacing(letterSpacing("5%", LetterSpacingUnit::pixels), LetterSpacingUnit::percent, 5),
          "letter spacing percent");
    check(isSpacing(letterSpacing("2px", LetterSpacingUnit::percent), LetterSpacingUnit::pixels, 2),
          "letter spacing px");
    check(isSpacing(letterSpacing("-1.5", LetterSpacingUnit::percent), LetterSpacingUnit::percent, -1.5),
          "letter spacing keeps unit");
    check(isSize(exportSize("2x"), ExportConstraint::scale, 2), "export 2x");
    check(isSize(exportSize("512w"), ExportConstraint::width, 512), "export 512w");
    check(isSize(exportSize("256h"), ExportConstraint::height, 256), "export 256h");
    check(isSize(exportSize("0.5"), ExportConstraint::scale, 0.5), "export 0.5");
    check(!exportSize("w"), "export garbage");
    check(NumberExpression::format(512, 2) + u'w' == u"512w", "export size text");

    // HSB to HSL and back, as the colour fields convert between their models.
    const HSB hsb = RGBA{0.2, 0.6, 0.4, 1}.hsb();
    const double l = hsb.b * (1 - hsb.s / 2);
    const double hslS = (l == 0 || l == 1) ? 0 : (hsb.b - l) / std::min(l, 1 - l);
    const double b2 = l + hslS * std::min(l, 1 - l);
    const double s2 = b2 == 0 ? 0 : 2 * (1 - l / b2);
    const RGBA back = RGBA::fromHSB(hsb.h, s2, b2, 1);
    check(near(back.r, 0.2, 1e-6) && near(back.g, 0.6, 1e-6) && near(back.b, 0.4, 1e-6), "HSL round trip");

    const std::vector<GradientStop> blackToWhite{GradientStop{0, RGBA::black()}, GradientStop{1, RGBA::white()}};
    check(GradientBar::colorAt(0.5, blackToWhite).r == 0.5, "gradient stop interpolation");

    const GridTrack flexOne{GridTrackSizing::flex, 1};
    std::vector<GridTrack> tracks{GridTrack{GridTrackSizing::fixed, 100}};
    resizeTracks(tracks, 3, flexOne);
    check(tracks.size() == 3 && tracks[2] == (GridTrack{GridTrackSizing::fixed, 100}),
          "grid tracks grow by repeating the last");
    tracks = {GridTrack{GridTrackSizing::fixed, 100}};
    resizeTracks(tracks, 0, flexOne);
    check(tracks.size() == 1, "grid keeps at least one track");

    // The same routines at the edges the panels meet.
    check(NumberExpression::format(-0.001, 2) == u"0", "display of a tiny negative");
    check(NumberExpression::format(2.5, 0) == u"3" && NumberExpression::format(-2.5, 0) == u"-3",
          "display rounds halves away from zero");
    check(!lineHeight("-4"), "line height negative");
    check(!letterSpacing("x", LetterSpacingUnit::pixels), "letter spacing garbage");
    check(!exportSize("0"), "export zero");
    check(isSize(exportSize("100x"), ExportConstraint::scale, 64), "export scale cap");
    const std::vector<GradientStop> unordered{GradientStop{1, RGBA::white()}, GradientStop{0, RGBA::black()}};
    check(near(GradientBar::colorAt(0.25, unordered).r, 0.25), "gradient stops sorted by position");
    resizeTracks(tracks, 500, flexOne);
    check(tracks.size() == 100, "grid track count capped");
    const RGBA hueOne = RGBA::fromHSB(1, 0.5, 0.8);
    const RGBA hueZero = RGBA::fromHSB(0, 0.5, 0.8);
    check(near(hueOne.r, hueZero.r) && near(hueOne.g, hueZero.g) && near(hueOne.b, hueZero.b), "hue 1 is hue 0");
    return report;
}

} // namespace pelto::PanelGallery
