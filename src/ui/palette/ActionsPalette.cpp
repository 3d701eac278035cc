#include "ui/palette/ActionsPalette.h"

#include "ui/controls/DarkMenu.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/palette/PaletteScore.h"
#include "ui/palette/PaletteSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pelto {
namespace {

QPointer<ActionsPalette>& currentPalette() {
    static QPointer<ActionsPalette> palette;
    return palette;
}

int& beeps() {
    static int count = 0;
    return count;
}

constexpr int headerHeight = 48;
constexpr int listInset = 6;
constexpr Appearance dark = Appearance::dark;

} // namespace

/// The rows, drawn: title (with a check mark when on), path, and the shortcut at the trailing edge.
class ActionsPaletteList final : public QWidget {
public:
    explicit ActionsPaletteList(ActionsPalette& palette) : palette_(palette) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setMouseTracking(false);
    }

    void resizeToRows() {
        setFixedSize(ActionsPalette::panelWidth - 16,
                     static_cast<int>(palette_.shown_.size()) * ActionsPalette::rowHeight);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int h = ActionsPalette::rowHeight;
        const int first = std::max(0, event->rect().top() / h);
        const int last = std::min(static_cast<int>(palette_.shown_.size()) - 1, event->rect().bottom() / h);
        const QFont titleFont = DS::Font::menu().font();
        const QFont smallFont = DS::Font::body().font();
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics smallMetrics(smallFont);
        for (int row = first; row <= last; ++row) {
            const SearchItem& item = palette_.all_[palette_.shown_[static_cast<std::size_t>(row)]];
            const QRect bounds(0, row * h, width(), h);
            painter.setOpacity(item.enabled ? 1.0 : 0.45);
            if (row == palette_.selected_) {
                QPainterPath highlight;
                highlight.addRoundedRect(QRectF(bounds).adjusted(0, 1, 0, -1), 8, 8);
                painter.fillPath(highlight, DS::Color::accent.resolve(dark));
            }
            const QString title = (item.isOn.value_or(false) ? QStringLiteral("✓ ") : QString()) +
                                  QString::fromStdString(item.title);
            const QString shortcut = ActionsPalette::displayShortcut(item.shortcut);
            const int shortcutWidth = smallMetrics.horizontalAdvance(shortcut);
            const int right = bounds.right() - 8;
            const int available = right - (shortcut.isEmpty() ? 0 : shortcutWidth + 8) - 8;
            const int titleWidth = std::min(titleMetrics.horizontalAdvance(title), available);
            const int baseline = bounds.top() + (h + titleMetrics.ascent() - titleMetrics.descent()) / 2;
            painter.setFont(titleFont);
            painter.setPen(DS::Color::menuText.resolve(dark));
            // Whole when it fits: eliding at its own rounded width could cut a title that fits.
            const bool fits = titleMetrics.horizontalAdvance(title) <= available;
            painter.drawText(8, baseline,
                             fits ? title : titleMetrics.elidedText(title, Qt::ElideRight, titleWidth));
            painter.setFont(smallFont);
            painter.setPen(DS::Color::menuTextSecondary.resolve(dark));
            const int pathLeft = 8 + titleWidth + 8;
            const int pathWidth = available + 8 - pathLeft;
            if (pathWidth > 0)
                painter.drawText(
                    pathLeft, baseline,
                    smallMetrics.elidedText(QString::fromStdString(item.detail), Qt::ElideRight, pathWidth));
            if (!shortcut.isEmpty())
                painter.drawText(right - shortcutWidth, baseline, shortcut);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        const int row = static_cast<int>(event->position().y()) / ActionsPalette::rowHeight;
        if (row < 0 || row >= static_cast<int>(palette_.shown_.size()))
            return;
        // A single click selects and runs, as Return does.
        palette_.setSelectedRow(row);
        palette_.runSelected();
    }

private:
    ActionsPalette& palette_;
};

ActionsPalette* ActionsPalette::show(std::vector<SearchItem> items, QWidget* over, const QString& placeholder,
                                     Refresh refresh) {
    if (ActionsPalette* open = current())
        open->dismiss();
    QWidget* window = over != nullptr ? over->window() : nullptr;
    if (window == nullptr)
        return nullptr;
    auto* palette = new ActionsPalette(std::move(items), window, placeholder, std::move(refresh));
    currentPalette() = palette;
    palette->place();
    palette->QWidget::show();
    palette->raise();
    palette->field_->setFocus(Qt::PopupFocusReason);
    return palette;
}

ActionsPalette* ActionsPalette::current() {
    return currentPalette().data();
}

int ActionsPalette::heightFor(std::size_t rows) {
    const std::size_t n = std::clamp<std::size_t>(rows, 1, visibleRows);
    return static_cast<int>(n) * rowHeight + headerHeight + 1 + 2 * listInset;
}

int ActionsPalette::beepCount() {
    return beeps();
}

QString ActionsPalette::displayShortcut(const std::string& spec) {
    if (spec.empty())
        return {};
    const QKeySequence sequence = DarkMenu::sequence(DarkMenu::parse(QString::fromStdString(spec)));
    return sequence.isEmpty() ? QString::fromStdString(spec) : sequence.toString(QKeySequence::PortableText);
}

ActionsPalette::ActionsPalette(std::vector<SearchItem> items, QWidget* window, const QString& placeholder,
                               Refresh refresh)
    : QWidget(window), all_(std::move(items)), refresh_(std::move(refresh)), over_(window) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setPlaceholderText(placeholder);
    field_->setFont(DS::Font::large().font());
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = field_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, DS::Color::menuText.resolve(dark));
    colours.setColor(QPalette::PlaceholderText, DS::Color::menuTextSecondary.resolve(dark));
    field_->setPalette(colours);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textEdited, this, [this] { filter(); });

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setFocusPolicy(Qt::NoFocus);
    list_ = new ActionsPaletteList(*this);
    list_->setObjectName(QStringLiteral("paletteRows"));
    scroll_->setWidget(list_);
    PaletteSupport::clearBackgrounds({scroll_, scroll_->viewport(), list_});
    // The application's scroller, told that it lies on the palette's dark panel.
    QPalette bar = scroll_->verticalScrollBar()->palette();
    bar.setColor(QPalette::Window, DS::Color::menu.resolve(dark));
    scroll_->verticalScrollBar()->setPalette(bar);

    qApp->installEventFilter(this);
    PaletteSupport::dismissWhenLeft(*this, [this] { dismiss(); });
    filter();
}

ActionsPalette::~ActionsPalette() {
    PaletteSupport::stopListening(*this);
    if (currentPalette() == this)
        currentPalette() = nullptr;
}

void ActionsPalette::dismiss() {
    if (dismissed_)
        return;
    dismissed_ = true;
    qApp->removeEventFilter(this);
    if (currentPalette() == this)
        currentPalette() = nullptr;
    hide();
    deleteLater();
}

void ActionsPalette::filter() {
    std::vector<PaletteScore::Candidate> candidates;
    candidates.reserve(all_.size());
    for (const SearchItem& item : all_)
        candidates.push_back(
            {QString::fromStdString(item.title), QString::fromStdString(item.detail), item.enabled});
    shown_ = PaletteScore::rank(field_->text(), candidates);
    selected_ = -1;
    if (!shown_.empty()) {
        const auto enabled =
            std::find_if(shown_.begin(), shown_.end(), [this](std::size_t i) { return all_[i].enabled; });
        selected_ = enabled == shown_.end() ? 0 : static_cast<int>(enabled - shown_.begin());
    }
    list_->resizeToRows();
    list_->update();
    if (isVisible())
        place();
    scrollToSelected();
}

void ActionsPalette::place() {
    const QWidget* window = parentWidget();
    const QRect reference = window != nullptr ? window->rect() : QRect();
    const int h = heightFor(shown_.size());
    // Once shown the top edge stays where it is while the list grows and shrinks.
    const int top =
        isVisible() ? y() : reference.top() + static_cast<int>(std::lround(0.18 * reference.height()));
    const int left = static_cast<int>(std::lround(reference.center().x() + 0.5 - panelWidth / 2.0));
    setGeometry(left, top, panelWidth, h);
    const double iconSide = AppIcons::side(DS::Icon::lg().size());
    const int fieldLeft = static_cast<int>(16 + iconSide + 10);
    const int fieldHeight = field_->sizeHint().height();
    field_->setGeometry(fieldLeft, headerHeight / 2 - fieldHeight / 2, panelWidth - 16 - fieldLeft,
                        fieldHeight);
    scroll_->setGeometry(8, headerHeight + 1 + listInset, panelWidth - 16,
                         h - headerHeight - 1 - 2 * listInset);
}

void ActionsPalette::setSelectedRow(int row) {
    if (shown_.empty()) {
        selected_ = -1;
        return;
    }
    selected_ = std::clamp(row, 0, static_cast<int>(shown_.size()) - 1);
    list_->update();
    scrollToSelected();
}

void ActionsPalette::scrollToSelected() {
    if (selected_ >= 0)
        scroll_->ensureVisible(0, selected_ * rowHeight + rowHeight / 2, 0, rowHeight / 2);
}

void ActionsPalette::moveSelection(int delta) {
    if (shown_.empty())
        return;
    setSelectedRow(selected_ + delta);
}

void ActionsPalette::runSelected() {
    if (selected_ < 0 || selected_ >= static_cast<int>(shown_.size()))
        return;
    const SearchItem& item = all_[shown_[static_cast<std::size_t>(selected_)]];
    if (!item.enabled) {
        ++beeps();
        QApplication::beep();
        return;
    }
    std::function<void()> run = item.run;
    if (item.keepsOpen) {
        // A switch: flip it now and list the new state, the query and the highlight kept.
        const int row = selected_;
        if (run)
            run();
        if (refresh_) {
            all_ = refresh_();
            filter();
            setSelectedRow(row);
        }
        return;
    }
    dismiss();
    // After the palette has gone and the current event is handled, as if chosen from the menu.
    if (run)
        QTimer::singleShot(0, qApp, std::move(run));
}

bool ActionsPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
            moveSelection(-1);
            return true;
        case Qt::Key_Down:
            moveSelection(1);
            return true;
        case Qt::Key_PageUp:
            moveSelection(-pageRows);
            return true;
        case Qt::Key_PageDown:
            moveSelection(pageRows);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            runSelected();
            return true;
        case Qt::Key_Escape:
            dismiss();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true; // the field is the palette's only stop: the focus stays
        default:
            return false;
        }
    }
    if (PaletteSupport::isPressOutside(watched, event, this)) {
        // A click anywhere else closes the palette and still does what it does there.
        dismiss();
    }
    return QWidget::eventFilter(watched, event);
}

void ActionsPalette::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 24, 24);
    painter.fillPath(shape, DS::Color::menu.resolve(dark));
    painter.setPen(QPen(DS::Color::menuBorder.resolve(dark), 0.5));
    painter.drawPath(shape);
    const double side = AppIcons::side(DS::Icon::lg().size());
    AppIcons::paint(painter, "magnifying-glass", QRectF(16, headerHeight / 2.0 - side / 2, side, side),
                    DS::Color::menuTextSecondary.resolve(dark));
    painter.fillRect(QRectF(0, headerHeight, width(), 1), DS::Color::menuBorder.resolve(dark));
}

} // namespace pelto
