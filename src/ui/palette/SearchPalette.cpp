#include "ui/palette/SearchPalette.h"

#include "ui/controls/DarkMenu.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/palette/ActionsPalette.h"
#include "ui/palette/PaletteSupport.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <map>
#include <set>

namespace pelto {
namespace {

QPointer<SearchPalette>& currentSearchPalette() {
    static QPointer<SearchPalette> palette;
    return palette;
}

constexpr int fieldHeight = 48;
constexpr int tabBarTop = fieldHeight + 1;
constexpr int tabBarHeight = 48;
constexpr int listTop = tabBarTop + tabBarHeight + 1;
constexpr int headingHeight = 36; // 16 above, the line of text, 4 below

} // namespace

/// The sections drawn: headings and rows; hover moves the highlight, a click runs the row.
class SearchPaletteList final : public QWidget {
public:
    explicit SearchPaletteList(SearchPalette& palette) : palette_(palette) {
        setMouseTracking(true);
        setObjectName(QStringLiteral("searchRows"));
    }

    struct Line {
        int y = 0;
        QString heading; // a heading line when not empty
        int row = -1;    // else the index in `flat`
    };

    void rebuild() {
        lines_.clear();
        flat_ = palette_.model().flat();
        int y = 0;
        int row = 0;
        for (const SearchModel::Section& section : palette_.model().sections()) {
            if (!section.title.empty()) {
                lines_.push_back({y, QString::fromStdString(section.title), -1});
                y += headingHeight;
            }
            for (std::size_t i = 0; i < section.items.size(); ++i) {
                lines_.push_back({y, QString(), row++});
                y += SearchPalette::rowHeight;
            }
        }
        setMinimumHeight(std::max(y + 8, 60));
        resize(width(), minimumHeight());
        update();
    }

    [[nodiscard]] int rowAt(QPoint point) const {
        for (const Line& line : lines_) {
            if (line.row >= 0 && point.y() >= line.y && point.y() < line.y + SearchPalette::rowHeight)
                return line.row;
        }
        return -1;
    }
    [[nodiscard]] int rowTop(int row) const {
        for (const Line& line : lines_) {
            if (line.row == row)
                return line.y;
        }
        return -1;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Only the lines in the part being drawn (the scroll area's view): a row's thumbnail is made
        // when the row first comes into view, not for thousands of rows at the first paint.
        const QRect exposed = event->rect();
        // The list's own window colour is cleared, so the palette's tells the appearance.
        const Appearance look = appearanceOf(palette_.palette());
        const QString message = palette_.emptyMessage();
        if (!message.isEmpty()) {
            painter.setFont(DS::Font::body().font());
            painter.setPen(DS::Color::textSecondary.resolve(look));
            painter.drawText(QRect(16, 16, width() - 32, 24), Qt::AlignLeft | Qt::AlignVCenter, message);
            return;
        }
        const QFont titleFont = DS::Font::menu().font();
        const QFont smallFont = DS::Font::body().font();
        const QFontMetrics small(smallFont);
        const int selected = palette_.model().selected();
        for (const Line& line : lines_) {
            const int lineHeight = line.row < 0 ? headingHeight : SearchPalette::rowHeight;
            if (line.y + lineHeight < exposed.top() || line.y > exposed.bottom()) {
                continue;
            }
            if (line.row < 0) {
                painter.setOpacity(1);
                painter.setFont(smallFont);
                painter.setPen(DS::Color::textSecondary.resolve(look));
                painter.drawText(QRect(16, line.y + 16, width() - 32, headingHeight - 20),
                                 Qt::AlignLeft | Qt::AlignVCenter, line.heading);
                continue;
            }
            const SearchItem& item = flat_[static_cast<std::size_t>(line.row)];
            const QRect back(8, line.y, width() - 16, SearchPalette::rowHeight);
            painter.setOpacity(item.enabled ? 1.0 : 0.45);
            if (line.row == selected) {
                QPainterPath path;
                path.addRoundedRect(QRectF(back), 8, 8);
                painter.fillPath(path, DS::Color::field.resolve(look));
            }
            int x = back.left() + 8;
            const int middle = back.center().y();
            if (item.image) {
                const QRectF tile(x, middle - 12, 24, 24);
                QPainterPath rounded;
                rounded.addRoundedRect(tile, 4, 4);
                painter.fillPath(rounded, DS::Color::previewPaper.resolve(look));
                if (const QImage* picture = thumbnail(item)) {
                    painter.save();
                    painter.setClipPath(rounded);
                    // Fills the square keeping its proportions; the edges are cropped.
                    const QSizeF fitted =
                        QSizeF(picture->size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
                    painter.drawImage(
                        QRectF(tile.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
                        *picture);
                    painter.restore();
                }
                painter.setPen(QPen(DS::Color::border.resolve(look), 1));
                painter.drawPath(rounded);
            } else {
                const double iconSide = AppIcons::side(DS::Icon::md().size());
                AppIcons::paint(painter, item.icon,
                                QRectF(x + (24 - iconSide) / 2, middle - iconSide / 2, iconSide, iconSide),
                                DS::Color::textSecondary.resolve(look));
            }
            x += 24 + 8;
            int right = back.right() - 8;
            const QString shortcut = ActionsPalette::displayShortcut(item.shortcut);
            painter.setFont(smallFont);
            if (!shortcut.isEmpty()) {
                const int w = small.horizontalAdvance(shortcut);
                painter.setPen(DS::Color::textSecondary.resolve(look));
                painter.drawText(QRect(right - w, back.top(), w, back.height()), Qt::AlignVCenter, shortcut);
                right -= w + 8;
            }
            if (item.isOn) {
                const double side = AppIcons::side(DS::Icon::md().size());
                AppIcons::paint(painter, *item.isOn ? "circle-check-filled" : "circle-placeholder-on",
                                QRectF(right - side, middle - side / 2, side, side),
                                (*item.isOn ? DS::Color::accent : DS::Color::textTertiary).resolve(look));
                right -= static_cast<int>(side) + 8;
            }
            painter.setFont(titleFont);
            painter.setPen(DS::Color::text.resolve(look));
            const QFontMetrics titleMetrics(titleFont);
            const QString title = QString::fromStdString(item.title);
            const int titleWidth = std::min(titleMetrics.horizontalAdvance(title), right - x);
            painter.drawText(QRect(x, back.top(), titleWidth + 1, back.height()), Qt::AlignVCenter,
                             titleMetrics.horizontalAdvance(title) <= right - x
                                 ? title
                                 : titleMetrics.elidedText(title, Qt::ElideRight, titleWidth));
            x += titleWidth + 8;
            if (!item.detail.empty() && right - 8 > x) {
                painter.setFont(smallFont);
                painter.setPen(DS::Color::textTertiary.resolve(look));
                painter.drawText(
                    QRect(x, back.top(), right - 8 - x, back.height()), Qt::AlignVCenter,
                    small.elidedText(QString::fromStdString(item.detail), Qt::ElideMiddle, right - 8 - x));
            }
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        if (pressed_ && (event->buttons() & Qt::LeftButton) &&
            (at - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            const SearchItem item = *pressed_;
            pressed_.reset();
            palette_.dragOut(item);
            return;
        }
        const int row = rowAt(at);
        if (row >= 0 && row != palette_.model().selected()) {
            palette_.model().setSelected(row);
            update();
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        const int row = rowAt(event->position().toPoint());
        if (row < 0)
            return;
        const SearchItem item = flat_[static_cast<std::size_t>(row)];
        if (item.drag) {
            // A row that can be dragged out runs on release, once it is clear no drag began.
            pressed_ = item;
            pressAt_ = event->position().toPoint();
            return;
        }
        run(item);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !pressed_)
            return;
        const SearchItem item = *pressed_;
        pressed_.reset();
        run(item);
    }

public:
    /// The entry's thumbnail: made the first time its row is drawn, never asked for again while the
    /// palette is open, even when it gave nothing.
    const QImage* thumbnail(const SearchItem& item) {
        if (const auto have = thumbs_.find(item.id); have != thumbs_.end())
            return &have->second;
        if (!tried_.insert(item.id).second || !item.image)
            return nullptr;
        ++thumbnailsMade_;
        std::optional<QImage> made = item.image();
        if (!made)
            return nullptr;
        return &thumbs_.emplace(item.id, std::move(*made)).first->second;
    }
    int thumbnailsMade_ = 0;

private:
    void run(const SearchItem& item) {
        const QPointer<SearchPalette> palette(&palette_);
        palette_.model().run(item);
        if (palette)
            palette->refresh();
    }

    SearchPalette& palette_;
    std::optional<SearchItem> pressed_;
    QPoint pressAt_;
    std::map<std::string, QImage> thumbs_;
    std::set<std::string> tried_;
    std::vector<Line> lines_;
    std::vector<SearchItem> flat_;
};

SearchPalette* SearchPalette::show(SearchModel::Provider items, QWidget* over, SearchTab tab) {
    if (SearchPalette* open = current())
        open->dismiss();
    QWidget* window = over != nullptr ? over->window() : nullptr;
    if (window == nullptr)
        return nullptr;
    auto* palette = new SearchPalette(std::move(items), window, tab);
    currentSearchPalette() = palette;
    palette->place();
    palette->QWidget::show();
    palette->raise();
    palette->field_->setFocus(Qt::PopupFocusReason);
    return palette;
}

SearchPalette* SearchPalette::current() {
    return currentSearchPalette().data();
}

SearchPalette::SearchPalette(SearchModel::Provider items, QWidget* window, SearchTab tab) : QWidget(window) {
    setAttribute(Qt::WA_TranslucentBackground);
    model_ = std::make_unique<SearchModel>(std::move(items), tab);
    const QPointer<SearchPalette> self(this);
    model_->close = [self] {
        if (self)
            self->dismiss();
    };
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Search…"));
    field_->setFont(DS::Font::large().font());
    QPalette colours = field_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(colours);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_->setQuery(text.toStdString());
        refresh();
    });
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    list_ = new SearchPaletteList(*this);
    // The rows take the viewport's width, so the scroller never covers their ends.
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(list_);
    PaletteSupport::clearBackgrounds({scroll_, scroll_->viewport(), list_});
    // The application's scroller, told which panel it lies on: the cleared layers above it would
    // otherwise make any appearance read as dark.
    QPalette bar = scroll_->verticalScrollBar()->palette();
    bar.setColor(QPalette::Window, DS::Color::panel.resolve(appearanceOf(palette())));
    scroll_->verticalScrollBar()->setPalette(bar);
    qApp->installEventFilter(this);
    PaletteSupport::dismissWhenLeft(*this, [this] { dismiss(); });
    refresh();
}

SearchPalette::~SearchPalette() {
    PaletteSupport::stopListening(*this);
    if (currentSearchPalette() == this)
        currentSearchPalette() = nullptr;
}

QWidget& SearchPalette::list() const {
    return *list_;
}

void SearchPalette::dragOut(const SearchItem& item) {
    if (!item.drag)
        return;
    // The palette gets out of the way, so the drop lands on what lies under it; the drop ends it.
    const QPointer<SearchPalette> self(this);
    model_->beginDrag();
    hide();
    const QString text = QString::fromStdString(*item.drag);
    if (performDrag) {
        performDrag(text);
    } else {
        auto* data = new QMimeData;
        data->setText(text);
        auto* drag = new QDrag(list_);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }
    if (self)
        dismiss();
}

void SearchPalette::dismiss() {
    if (dismissed_)
        return;
    dismissed_ = true;
    qApp->removeEventFilter(this);
    if (currentSearchPalette() == this)
        currentSearchPalette() = nullptr;
    hide();
    deleteLater();
}

int SearchPalette::thumbnailsMade() const {
    return list_->thumbnailsMade_;
}

QString SearchPalette::emptyMessage() const {
    if (!model_->sections().empty())
        return {};
    if (!model_->query().empty())
        return QStringLiteral("No results for “") + QString::fromStdString(model_->query()) +
               QStringLiteral("”");
    return QStringLiteral("Nothing here yet");
}

void SearchPalette::place() {
    const QWidget* window = parentWidget();
    const QRect r = window != nullptr ? window->rect() : QRect();
    const int left = static_cast<int>(std::lround(r.center().x() + 0.5 - panelWidth / 2.0));
    const int top = r.top() + static_cast<int>(std::lround(0.16 * r.height()));
    setGeometry(left, top, panelWidth, panelHeight);
    field_->setGeometry(16, (fieldHeight - field_->sizeHint().height()) / 2, panelWidth - 32,
                        field_->sizeHint().height());
    scroll_->setGeometry(0, listTop, panelWidth, panelHeight - listTop - 12);
}

QRect SearchPalette::tabRect(int index) const {
    const QFontMetrics metrics(DS::Font::menu().font());
    int x = 8;
    const std::vector<SearchTab> tabs = model_->tabs();
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
        const int w = metrics.horizontalAdvance(QString::fromUtf8(
                          searchTabTitle(tabs[static_cast<std::size_t>(i)]).data(),
                          static_cast<int>(searchTabTitle(tabs[static_cast<std::size_t>(i)]).size()))) +
                      16;
        if (i == index)
            return {x, tabBarTop + (tabBarHeight - 32) / 2, w, 32};
        x += w + 4;
    }
    return {};
}

void SearchPalette::refresh() {
    list_->rebuild();
    const int selected = model_->selected();
    const int top = list_->rowTop(selected);
    if (top >= 0)
        scroll_->ensureVisible(0, top + rowHeight / 2, 0, rowHeight / 2);
    update();
}

bool SearchPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
            model_->move(-1);
            refresh();
            return true;
        case Qt::Key_Down:
            model_->move(1);
            refresh();
            return true;
        case Qt::Key_Tab:
            model_->switchTab(1);
            refresh();
            return true;
        case Qt::Key_Backtab:
            model_->switchTab(-1);
            refresh();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const QPointer<SearchPalette> self(this);
            model_->runSelected();
            if (self)
                refresh();
            return true;
        }
        case Qt::Key_Escape:
            model_->close();
            return true;
        default:
            return false;
        }
    }
    if (PaletteSupport::isPressOutside(watched, event, this))
        dismiss();
    return QWidget::eventFilter(watched, event);
}

void SearchPalette::mousePressEvent(QMouseEvent* event) {
    const std::vector<SearchTab> tabs = model_->tabs();
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            model_->setTab(tabs[static_cast<std::size_t>(i)]);
            refresh();
            return;
        }
    }
}

void SearchPalette::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    painter.fillPath(shape, DS::Color::panel.resolve(look));
    painter.setPen(QPen(DS::Color::outline.resolve(look), 1));
    painter.drawPath(shape);
    painter.fillRect(QRect(0, fieldHeight, width(), 1), DS::Color::border.resolve(look));
    painter.fillRect(QRect(0, listTop - 1, width(), 1), DS::Color::border.resolve(look));
    painter.setFont(DS::Font::menu().font());
    const std::vector<SearchTab> tabs = model_->tabs();
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
        const QRect r = tabRect(i);
        const bool current = tabs[static_cast<std::size_t>(i)] == model_->tab();
        if (current) {
            QPainterPath back;
            back.addRoundedRect(QRectF(r), 8, 8);
            painter.fillPath(back, DS::Color::field.resolve(look));
        }
        painter.setPen((current ? DS::Color::text : DS::Color::textSecondary).resolve(look));
        const std::string_view title = searchTabTitle(tabs[static_cast<std::size_t>(i)]);
        painter.drawText(r, Qt::AlignCenter, QString::fromUtf8(title.data(), static_cast<int>(title.size())));
    }
}

} // namespace pelto
