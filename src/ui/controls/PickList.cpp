#include "ui/controls/PickList.h"

#include "core/model/UnicodeText.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/ListMessage.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>

namespace pelto {

namespace {

/// Spaces and tabs off both ends; line breaks stay.
QString stripBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start])) {
        ++start;
    }
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

/// A line of text with a leading icon that runs an action, filling its row.
class FooterButton final : public QWidget {
public:
    FooterButton(QString title, QString icon, std::function<void()> action, QWidget* parent)
        : QWidget(parent), title_(std::move(title)), icon_(std::move(icon)), action_(std::move(action)) {
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = AppIcons::side(DS::Icon::md().size());
        paintIconAt(painter, icon_.toStdString(), DS::Icon::md().size(),
                    QPointF(16 + side / 2, height() / 2.0), tokenColor(DS::Color::text, *this));
        painter.setFont(DS::Font::body().font());
        painter.setPen(tokenColor(DS::Color::text, *this));
        painter.drawText(QRectF(16 + side + 8, 0, std::max(0.0, width() - 32 - side - 8), height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
    }
    void mousePressEvent(QMouseEvent* event) override { pressed_ = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool pressed = pressed_;
        pressed_ = false;
        if (pressed && rect().contains(event->position().toPoint()) && action_) {
            const auto run = action_;
            run();
        }
    }

private:
    QString title_;
    QString icon_;
    std::function<void()> action_;
    bool pressed_ = false;
};

} // namespace

// ---- The rows --------------------------------------------------------------------------------

class PickRows final : public QWidget {
public:
    struct Entry {
        bool heading;
        std::size_t item;
        QRect rect;
    };

    explicit PickRows(PickList& list) : QWidget(), list_(list) { setMouseTracking(true); }

    void setItems(std::vector<PickItem> items) {
        items_ = std::move(items);
        entries_.clear();
        const PickListMetrics& metrics = list_.options_.metrics;
        const bool grouped = PickList::isGrouped(items_);
        int y = 8;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const bool heading = metrics.ungroupedHeading ? i == 0 || items_[i - 1].group != items_[i].group
                                                          : PickList::heading(i, items_, grouped);
            if (heading) {
                entries_.push_back({true, i, QRect(0, y, width(), PickList::headingHeight)});
                y += PickList::headingHeight;
            }
            entries_.push_back({false, i, QRect(0, y, width(), metrics.rowHeight)});
            y += metrics.rowHeight;
        }
        setFixedHeight(y + 8);
        if (hovered_ && std::none_of(items_.begin(), items_.end(),
                                     [this](const PickItem& item) { return item.id == *hovered_; })) {
            hovered_.reset();
        }
        update();
    }
    [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
    [[nodiscard]] const std::vector<PickItem>& items() const { return items_; }
    [[nodiscard]] std::size_t headings() const {
        return static_cast<std::size_t>(
            std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.heading; }));
    }
    std::optional<QString> hovered_;

protected:
    void resizeEvent(QResizeEvent*) override {
        for (Entry& e : entries_) {
            e.rect.setWidth(width());
        }
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(palette());
        for (const Entry& e : entries_) {
            if (!e.rect.intersects(event->rect())) {
                continue;
            }
            const PickItem& item = items_[e.item];
            if (e.heading) {
                // The first heading sits at the top; later ones keep 8 points above their text.
                const PickListMetrics& metrics = list_.options_.metrics;
                const int top = e.item == 0 ? 0 : 8;
                painter.setFont(metrics.strongHeadings ? DS::Font::bodyStrong().font()
                                                       : DS::Font::bodyMedium().font());
                painter.setPen(tokenColor(DS::Color::textSecondary, *this));
                const QString title =
                    item.group.isEmpty() ? metrics.ungroupedHeading.value_or(QString()) : item.group;
                painter.drawText(
                    e.rect.adjusted(16, top, -16, 0), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                    painter.fontMetrics().elidedText(title, Qt::ElideRight, e.rect.width() - 32));
                continue;
            }
            if (hovered_ == item.id) {
                fillRounded(painter, QRectF(e.rect.adjusted(8, 0, -8, 0)), DS::Radius::md,
                            tokenColor(DS::Color::fieldHover, *this));
            }
            double x = 16;
            const double mid = e.rect.center().y() + 0.5;
            if (item.swatch) {
                const bool square = list_.options_.metrics.squareSwatches;
                const double side = square ? 16 : 14;
                ColorChip::paint(painter, QRectF(x, mid - side / 2, side, side), *item.swatch, nullptr,
                                 !square, appearance);
                x += side + 8;
            } else if (item.symbol) {
                paintIconAt(painter, item.symbol->toStdString(), DS::Icon::md().size(), QPointF(x + 8, mid),
                            tokenColor(DS::Color::textSecondary, *this));
                x += 16 + 8;
            }
            double right = e.rect.width() - 16;
            if (item.isSelected) {
                paintIconAt(painter, Sym::check, DS::Icon::sm().size(), QPointF(right - 7, mid),
                            tokenColor(DS::Color::accent, *this));
                right -= 14 + 8;
            }
            if (!item.subtitle.isEmpty()) {
                painter.setFont(DS::Font::small().font());
                painter.setPen(tokenColor(DS::Color::textSecondary, *this));
                const int w = painter.fontMetrics().horizontalAdvance(item.subtitle);
                painter.drawText(QRectF(right - w, e.rect.top(), w, e.rect.height()),
                                 Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, item.subtitle);
                right -= w + 8;
            }
            painter.setFont(DS::Font::body().font());
            painter.setPen(tokenColor(DS::Color::text, *this));
            const double titleWidth = std::max(0.0, right - x - 4);
            painter.drawText(
                QRectF(x, e.rect.top(), titleWidth, e.rect.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                painter.fontMetrics().elidedText(item.title, Qt::ElideRight, static_cast<int>(titleWidth)));
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const std::optional<QString> id = rowAt(event->position().toPoint());
        // Only a row that still holds the hover clears it when the pointer leaves it.
        if (id != hovered_ && (id || hovered_)) {
            hovered_ = id;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        if (hovered_) {
            hovered_.reset();
            update();
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : std::nullopt;
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const std::optional<QString> pressed = pressed_;
        pressed_.reset();
        if (pressed && pressed == rowAt(event->position().toPoint()) && list_.options_.onPick) {
            const auto pick = list_.options_.onPick;
            pick(*pressed);
        }
    }

private:
    std::optional<QString> rowAt(QPoint point) const {
        for (const Entry& e : entries_) {
            if (!e.heading && e.rect.contains(point)) {
                return items_[e.item].id;
            }
        }
        return std::nullopt;
    }

    PickList& list_;
    std::vector<PickItem> items_;
    std::vector<Entry> entries_;
    std::optional<QString> pressed_;
};

// ---- The list --------------------------------------------------------------------------------

std::vector<PickItem> PickList::filter(const std::vector<PickItem>& items, const QString& query) {
    const std::string q = stripBlanks(query).toStdString();
    if (q.empty()) {
        return items;
    }
    const auto contains = [&q](const QString& text) {
        return unicode::containsIgnoringCase(text.toStdString(), q);
    };
    std::vector<PickItem> out;
    for (const PickItem& item : items) {
        if (contains(item.title) || contains(item.subtitle) || contains(item.group)) {
            out.push_back(item);
        }
    }
    return out;
}

std::vector<PickItem> PickList::grouped(const std::vector<PickItem>& items) {
    std::map<QString, int> order{{QString(), -1}};
    std::vector<std::pair<int, std::size_t>> keys;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto [it, added] = order.emplace(items[i].group, static_cast<int>(order.size()));
        keys.emplace_back(it->second, i);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<PickItem> out;
    out.reserve(items.size());
    for (const auto& [group, index] : keys) {
        out.push_back(items[index]);
    }
    return out;
}

bool PickList::isGrouped(const std::vector<PickItem>& items) {
    std::set<QString> groups;
    for (const PickItem& item : items) {
        groups.insert(item.group);
        if (groups.size() > 1) {
            return true;
        }
    }
    return false;
}

bool PickList::heading(std::size_t index, const std::vector<PickItem>& items, bool grouped) {
    return grouped && index < items.size() && !items[index].group.isEmpty() &&
           (index == 0 || items[index - 1].group != items[index].group);
}

int PickList::listHeight(std::size_t rows, std::size_t headings) {
    return listHeight(rows, headings, PickListMetrics{});
}

int PickList::listHeight(std::size_t rows, std::size_t headings, const PickListMetrics& metrics) {
    return static_cast<int>(std::min<std::size_t>(std::size_t(metrics.rowHeight) * rows +
                                                      headingHeight * headings + std::size_t(metrics.padding),
                                                  std::size_t(metrics.maximumHeight)));
}

PickList::PickList(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)),
      search_(new OverlaySearchRow(options_.title, true, this)), scroll_(new QScrollArea(this)),
      rows_(new PickRows(*this)), empty_(new ListMessage(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (options_.header) {
        column->addWidget(new OverlayHeader(*options_.header, nullptr, this));
    }
    column->addWidget(search_);
    column->addWidget(empty_);
    scroll_->setWidget(rows_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Rows are picked by clicking and typing goes to the search field: a click on the list leaves the
    // keyboard where it is (a scroll area would take it, and no key of the document would arrive).
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    rows_->setAutoFillBackground(false);
    column->addWidget(scroll_);
    if (options_.footer) {
        auto* divider = new QWidget(this);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        followToken(*divider, QPalette::Window, DS::Color::border);
        column->addWidget(divider);
        footer_ = new FooterButton(options_.footer->first, footerIcon(), options_.footer->second, this);
        column->addWidget(footer_);
    }
    search_->onChange = [this](const QString& text) {
        query_ = text;
        refresh();
    };
    // Shown with an empty query, the list starts from the caller's initial one.
    if (query_.isEmpty() && !options_.initialQuery.isEmpty()) {
        setQuery(options_.initialQuery);
    } else {
        refresh();
    }
}

PickList::~PickList() = default;

void PickList::setQuery(const QString& query) {
    query_ = query;
    search_->setText(query);
    refresh();
}

void PickList::setItems(std::vector<PickItem> items) {
    if (items == options_.items) {
        return;
    }
    options_.items = std::move(items);
    refresh();
}

const QWidget& PickList::rowsView() const {
    return *rows_;
}

QString PickList::footerIcon() const {
    if (!options_.footer) {
        return {};
    }
    return options_.footer->first.startsWith(u"Detach") ? QStringLiteral("broken-chain-link-1")
                                                        : QStringLiteral("plus-large");
}

QString PickList::shownEmptyText() const {
    return empty_->isVisibleTo(this) ? empty_->text() : QString();
}

std::optional<QString> PickList::hovered() const {
    return rows_->hovered_;
}

std::optional<QRect> PickList::rowRect(const QString& id) const {
    for (const PickRows::Entry& e : rows_->entries()) {
        if (!e.heading && rows_->items()[e.item].id == id) {
            return e.rect;
        }
    }
    return std::nullopt;
}

std::vector<QRect> PickList::headingRects() const {
    std::vector<QRect> out;
    for (const PickRows::Entry& e : rows_->entries()) {
        if (e.heading) {
            out.push_back(e.rect);
        }
    }
    return out;
}

void PickList::refresh() {
    std::vector<PickItem> shown = grouped(filter(options_.items, query_));
    const bool empty = shown.empty();
    const bool noQuery = query_.trimmed().isEmpty();
    const bool saysEmpty = options_.metrics.emptyTextFollowsQuery ? noQuery : options_.items.empty();
    empty_->setText(saysEmpty ? options_.emptyText : QStringLiteral("No results"));
    empty_->setVisible(empty);
    scroll_->setVisible(!empty);
    const std::size_t count = shown.size();
    rows_->setItems(std::move(shown));
    scroll_->setFixedHeight(listHeight(count, rows_->headings(), options_.metrics));
}

} // namespace pelto
