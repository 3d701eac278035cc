#include "ui/toolbar/VectorBar.h"

#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace pelto {
namespace {

constexpr int vectorBarHeight = 48;

/// One tool of the bar, or "More", or Done: an icon and a text (either may be empty), on the accent
/// while on.
class VectorButton final : public QAbstractButton {
public:
    VectorButton(QString symbol, QString text, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)) {
        setText(std::move(text));
        setFocusPolicy(Qt::NoFocus);
    }
    void setOn(bool on) {
        on_ = on;
        setProperty("on", on);
        update();
    }
    [[nodiscard]] bool isOn() const { return on_; }
    void setSymbol(QString symbol) {
        symbol_ = std::move(symbol);
        updateGeometry();
        update();
    }
    void setTrailingChevron(bool chevron) { chevron_ = chevron; }
    [[nodiscard]] QSize sizeHint() const override {
        const int iconWidth = symbol_.isEmpty() ? 0 : 16;
        const int textWidth =
            text().isEmpty() ? 0 : QFontMetrics(DS::Font::large().font()).horizontalAdvance(text());
        int w = 16 + iconWidth + textWidth + (iconWidth > 0 && textWidth > 0 ? 8 : 0);
        if (chevron_)
            w += 4 + 12;
        return {std::max(w, 32), 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        const int labelWidth = width() - (chevron_ ? 16 : 0);
        if (on_) {
            QPainterPath back;
            back.addRoundedRect(QRectF(0, 0, labelWidth, height()), 8, 8);
            painter.fillPath(back, DS::Color::accent.resolve(look));
        }
        const QColor ink = (on_ ? DS::Color::textOnAccent : DS::Color::text).resolve(look);
        double x = 8;
        if (!symbol_.isEmpty()) {
            const double side = AppIcons::side(DS::Icon::lg().size());
            const double left = text().isEmpty() ? (labelWidth - side) / 2 : x;
            AppIcons::paint(painter, symbol_.toStdString(), QRectF(left, (height() - side) / 2, side, side),
                            ink);
            x += 16 + 8;
        }
        if (!text().isEmpty()) {
            painter.setFont(DS::Font::large().font());
            painter.setPen(ink);
            painter.drawText(QRectF(symbol_.isEmpty() ? 8 : x, 0, labelWidth, height()),
                             Qt::AlignLeft | Qt::AlignVCenter, text());
        }
        if (chevron_) {
            const double side = AppIcons::side(DS::Icon::sm().size());
            AppIcons::paint(painter, "chevron-bottom",
                            QRectF(width() - 4 - side, (height() - side) / 2, side, side),
                            DS::Color::textSecondary.resolve(look));
        }
    }

private:
    QString symbol_;
    bool on_ = false;
    bool chevron_ = false;
};

} // namespace

const VectorBar::Info& VectorBar::info(VectorTool tool) {
    static const std::array<Info, 7> rows{{
        {QStringLiteral("Move"), QStringLiteral("point.topleft.down.to.point.bottomright.curvepath"),
         QStringLiteral("V")},
        {QStringLiteral("Lasso"), QStringLiteral("lasso"), QStringLiteral("Q")},
        {QStringLiteral("Paint"), QStringLiteral("brush"), QStringLiteral("⇧B")},
        {QStringLiteral("Bend"),
         QStringLiteral("point.topright.arrow.triangle.backward.to.point.bottomleft.scurvepath"),
         QStringLiteral("⌘")},
        {QStringLiteral("Cut"), QStringLiteral("scissors-1"), QStringLiteral("X")},
        {QStringLiteral("Erase"), QStringLiteral("eraser"), QStringLiteral("⇧E")},
        {QStringLiteral("Variable width"), QStringLiteral("scribble.variable"), QStringLiteral("⇧W")},
    }};
    return rows[static_cast<std::size_t>(tool)];
}

VectorBar::VectorBar(Editor& editor, Interaction* interaction, MenuPanel::Session& menus, QWidget* parent)
    : QWidget(parent), editor_(editor), interaction_(interaction), menus_(menus) {
    // Left to right: move and lasso, then paint, bend, cut and erase.
    for (const VectorTool t : {VectorTool::move, VectorTool::lasso, VectorTool::paint, VectorTool::bend,
                               VectorTool::cut, VectorTool::erase}) {
        const Info& row = info(t);
        auto* b = new VectorButton(row.symbol, row.name, this);
        b->setToolTip(row.name + QStringLiteral("  ") + row.shortcut);
        connect(b, &QAbstractButton::clicked, this, [this, t] { editor_.setVectorTool(t); });
        buttons_.emplace_back(t, b);
    }
    auto* more = new VectorButton(QString(), QStringLiteral("More"), this);
    more->setTrailingChevron(true);
    more->setToolTip(QStringLiteral("More vector tools"));
    connect(more, &QAbstractButton::clicked, this, [this] {
        menus_.closeAll();
        menu_ = DarkMenu::menu(moreItems());
        DarkMenu::popUpAbove(menus_, *menu_, more_, -6, 8);
    });
    more_ = more;
    auto* done = new VectorButton(QStringLiteral("cross-large"), QString(), this);
    done->setToolTip(QStringLiteral("Done  ⏎"));
    connect(done, &QAbstractButton::clicked, this, [this] { finish(); });
    done_ = done;
    setTool(editor.vectorTool());
}

VectorBar::~VectorBar() {
    if (menu_)
        menus_.closeAll();
}

QAbstractButton& VectorBar::button(VectorTool tool) const {
    for (const auto& [t, b] : buttons_) {
        if (t == tool)
            return *b;
    }
    throw std::out_of_range("no bar button for this vector tool");
}

void VectorBar::setTool(VectorTool tool) {
    tool_ = tool;
    for (const auto& [t, b] : buttons_)
        static_cast<VectorButton*>(b)->setOn(t == tool);
    auto* more = static_cast<VectorButton*>(more_);
    const bool variable = tool == VectorTool::variableWidth;
    more->setText(variable ? QString() : QStringLiteral("More"));
    more->setSymbol(variable ? info(VectorTool::variableWidth).symbol : QString());
    more->setOn(variable);
    relayout();
}

std::vector<std::optional<DarkMenu::Item>> VectorBar::moreItems() {
    bool resettable = false;
    if (const std::optional<NodeID> id = editor_.vectorEditNode()) {
        if (const std::optional<Node> node = editor_.document().node(*id))
            resettable = node->stroke.hasVariableWidth();
    }
    const QPointer<VectorBar> self(this);
    const Info& variable = info(VectorTool::variableWidth);
    return {
        DarkMenu::Item{.title = variable.name,
                       .symbol = variable.symbol,
                       .shortcut = variable.shortcut,
                       .checked = tool_ == VectorTool::variableWidth,
                       .action =
                           [self] {
                               if (self)
                                   self->editor_.setVectorTool(VectorTool::variableWidth);
                           }},
        std::nullopt,
        DarkMenu::Item{.title = QStringLiteral("Reset variable width"),
                       .enabled = resettable,
                       .action =
                           [self] {
                               if (!self)
                                   return;
                               // The layer may have left point editing since the menu opened.
                               const std::optional<NodeID> id = self->editor_.vectorEditNode();
                               if (!id)
                                   return;
                               self->editor_.update("Reset variable width", std::vector<NodeID>{*id},
                                                    [](Node& n) { n.stroke.widthProfile = std::nullopt; });
                           }},
    };
}

void VectorBar::finish() {
    editor_.setVectorTool(VectorTool::move);
    if (interaction_)
        interaction_->enter();
}

QSize VectorBar::sizeHint() const {
    return {width_, vectorBarHeight};
}

void VectorBar::relayout() {
    int x = 8;
    const int top = (vectorBarHeight - 32) / 2;
    dividers_.clear();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        QAbstractButton* b = buttons_[i].second;
        b->setGeometry(x, top, b->sizeHint().width(), 32);
        x += b->width();
        if (i == 1 || i == 5) {
            x += 8;
            dividers_.push_back(x);
            x += 1 + 8;
        } else {
            x += 2;
        }
    }
    more_->setGeometry(x, top, more_->sizeHint().width(), 32);
    x += more_->width() + 8;
    dividers_.push_back(x);
    x += 1 + 8;
    done_->setGeometry(x, top, 32, 32);
    width_ = x + 32 + 8;
    resize(sizeHint());
    updateGeometry();
    update();
}

void VectorBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance look = appearanceOf(palette());
    for (const int x : dividers_)
        painter.fillRect(QRect(x, 0, 1, vectorBarHeight), DS::Color::border.resolve(look));
}

} // namespace pelto
