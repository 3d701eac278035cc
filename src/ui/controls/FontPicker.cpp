#include "ui/controls/FontPicker.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/ListMessage.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include "ui/controls/Fonts.h"

#include <QCache>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace pelto {

namespace {

/// The search row: the magnifier and the text field on a filled, rounded box 32 high.
class FontSearchBox final : public QWidget {
public:
    explicit FontSearchBox(QWidget* parent) : QWidget(parent) {
        setFixedHeight(32);
        field = new FormTextField(this);
        field->setPlaceholderText(QStringLiteral("Search"));
        field->setFont(DS::Font::body().font());
        field->setFrame(false);
        field->setAutofocus(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8 + int(std::ceil(DS::Icon::md().size())) + 8, 0, 8, 0);
        row->addWidget(field);
    }
    FormTextField* field;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, QRectF(rect()), DS::Radius::md, tokenColor(DS::Color::field, *this));
        const double icon = DS::Icon::md().size();
        paintIconAt(painter, Sym::search, icon, QPointF(8 + icon / 2, height() / 2.0),
                    tokenColor(DS::Color::textSecondary, *this));
    }
};

class FontDivider final : public QWidget {
public:
    explicit FontDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), tokenColor(DS::Color::border, *this));
    }
};

} // namespace

// ---- Preview fonts

QString FontPreview::key(const QString& family, double size) {
    QString number = QString::number(size, 'g', 17);
    if (!number.contains(u'.') && !number.contains(u'e') && !number.contains(u'n') && !number.contains(u'i'))
        number += QStringLiteral(".0");
    return family + u'|' + number;
}

bool FontPreview::draws(const QString& text, const QFont& font) {
    // The raw font is the face itself; font metrics would answer for the fallback fonts too.
    const QRawFont raw = QRawFont::fromFont(font);
    return raw.isValid() &&
           std::all_of(text.begin(), text.end(), [&](QChar c) { return raw.supportsCharacter(c); });
}

namespace {

/// The family's font at `size` when it is the family itself and draws its own name. Any thread.
std::optional<QFont> makePreviewFont(const QString& family, double size) {
    QFont font;
    font.setFamilies({family});
    font.setPixelSize(std::max(1, int(std::lround(size))));
    // Qt substitutes a different family for an unknown one: keep the font only when it is the family.
    if (QFontInfo(font).family() == family && FontPreview::draws(family, font))
        return font;
    return std::nullopt;
}

struct FaceCache {
    std::mutex lock;
    std::unordered_map<QString, std::shared_ptr<const FontPreview::Face>> faces; // null: cannot preview

    static FaceCache& shared() {
        static FaceCache cache;
        return cache;
    }
};

} // namespace

std::optional<QFont> FontPreview::font(const QString& family, double size) {
    static QHash<QString, std::optional<QFont>> cache; // main thread only, never evicted
    const QString k = key(family, size);
    if (const auto it = cache.constFind(k); it != cache.constEnd())
        return *it;
    const std::optional<QFont> result = makePreviewFont(family, size);
    cache.insert(k, result);
    return result;
}

std::optional<std::shared_ptr<const FontPreview::Face>> FontPreview::cachedFace(const QString& family,
                                                                                double size) {
    FaceCache& cache = FaceCache::shared();
    const QString k = key(family, size);
    std::lock_guard lock(cache.lock);
    if (const auto it = cache.faces.find(k); it != cache.faces.end())
        return it->second;
    return std::nullopt;
}

std::shared_ptr<const FontPreview::Face> FontPreview::face(const QString& family, double size) {
    if (auto known = cachedFace(family, size))
        return *known;
    std::shared_ptr<Face> made;
    if (const std::optional<QFont> font = makePreviewFont(family, size)) {
        auto f = std::make_shared<Face>();
        f->text.addText(0, 0, *font, family);
        // A face without outlines (bitmap glyphs only) has nothing to fill: the body font shows it.
        if (!f->text.isEmpty() || family.isEmpty()) {
            const QFontMetricsF metrics(*font);
            const QString ellipsis(QChar(0x2026));
            f->ellipsis.addText(0, 0, *font, ellipsis);
            f->ellipsisWidth = metrics.horizontalAdvance(ellipsis);
            f->ends.reserve(std::size_t(family.size()));
            for (qsizetype n = 1; n <= family.size(); ++n)
                // No cut falls inside a surrogate pair.
                f->ends.push_back(family[n - 1].isHighSurrogate() && n < family.size()
                                      ? std::numeric_limits<double>::infinity()
                                      : metrics.horizontalAdvance(family.left(n)));
            f->ascent = metrics.ascent();
            f->descent = metrics.descent();
            made = std::move(f);
        }
    }
    FaceCache& cache = FaceCache::shared();
    std::lock_guard lock(cache.lock);
    // Another thread may have made it meanwhile: the first one stays.
    return cache.faces.try_emplace(key(family, size), std::move(made)).first->second;
}

void FontPreview::paint(QPainter& painter, const Face& face, const QRectF& rect, const QColor& ink) {
    const double baseline = rect.top() + (rect.height() - (face.ascent + face.descent)) / 2 + face.ascent;
    painter.save();
    painter.translate(rect.left(), baseline);
    const double width = face.ends.empty() ? 0 : face.ends.back();
    if (width <= rect.width()) {
        painter.fillPath(face.text, ink);
    } else {
        // The longest beginning that leaves room for the ellipsis, never half of a surrogate pair.
        std::size_t keep = 0;
        for (std::size_t n = face.ends.size(); n-- > 1;) {
            if (face.ends[n - 1] + face.ellipsisWidth <= rect.width()) {
                keep = n;
                break;
            }
        }
        const double cut = keep == 0 ? 0 : face.ends[keep - 1];
        if (keep > 0) {
            painter.save();
            painter.setClipRect(
                QRectF(-rect.height(), -rect.height(), cut + rect.height(), 2 * rect.height()));
            painter.fillPath(face.text, ink);
            painter.restore();
        }
        painter.translate(cut, 0);
        painter.fillPath(face.ellipsis, ink);
    }
    painter.restore();
}

namespace {

/// Draws a preview name, filling its outlines once per ink, scale and width and blitting that
/// afterwards: filling outlines costs far more than copying pixels, and rows repaint on every hover,
/// move and scroll. Main thread only.
void drawName(QPainter& painter, const QString& family, double size, const FontPreview::Face& face,
              const QRect& rect, const QColor& ink) {
    static QCache<QString, QImage> cache(8 << 20); // cost: bytes
    const qreal scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QString k = FontPreview::key(family, size) + u'|' + ink.name(QColor::HexArgb) + u'|' +
                      QString::number(scale) + u'|' + QString::number(rect.width()) + u'|' +
                      QString::number(rect.height());
    if (const QImage* done = cache.object(k)) {
        painter.drawImage(rect.topLeft(), *done);
        return;
    }
    auto image =
        std::make_unique<QImage>((QSizeF(rect.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image->setDevicePixelRatio(scale);
    image->fill(Qt::transparent);
    {
        QPainter fill(image.get());
        fill.setRenderHint(QPainter::Antialiasing);
        FontPreview::paint(fill, face, QRectF(QPointF(0, 0), QSizeF(rect.size())), ink);
    }
    painter.drawImage(rect.topLeft(), *image);
    const auto bytes = qsizetype(image->sizeInBytes());
    cache.insert(k, image.release(), bytes);
}

} // namespace

// ---- Rows

class FontPickerRows final : public QWidget {
public:
    explicit FontPickerRows(FontPicker& picker) : QWidget(nullptr), picker_(picker) {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        styles_ = new FontStylesButton(picker.menus_, this);
        styles_->hide();
    }

    void rebuild() {
        setFixedHeight(int(picker_.list_.size()) * FontPicker::rowHeight + 2 * FontPicker::listPadding);
        placeStylesButton();
        update();
    }

    [[nodiscard]] QRect rowRect(std::size_t index) const {
        return {FontPicker::listPadding, FontPicker::listPadding + int(index) * FontPicker::rowHeight,
                std::max(0, width() - 2 * FontPicker::listPadding), FontPicker::rowHeight};
    }

    [[nodiscard]] std::optional<std::size_t> indexAt(QPoint p) const {
        for (std::size_t i = 0; i < picker_.list_.size(); ++i)
            if (rowRect(i).contains(p))
                return i;
        return std::nullopt;
    }

    FontStylesButton* styles_;

protected:
    void resizeEvent(QResizeEvent*) override { placeStylesButton(); }

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double bodySize = DS::Font::body().size();
        // Rows are drawn only where they meet the exposed area: preview fonts are made for the rows
        // that come into view, not for the whole list.
        const int first =
            std::max(0, (event->rect().top() - FontPicker::listPadding) / FontPicker::rowHeight);
        for (std::size_t i = std::size_t(first); i < picker_.list_.size(); ++i) {
            const QRect row = rowRect(i);
            if (row.top() > event->rect().bottom())
                break;
            const QString& family = picker_.list_[i];
            const bool current = picker_.options_.current == family;
            if (current)
                fillRounded(painter, QRectF(row), DS::Radius::md, tokenColor(DS::Color::accent, *this));
            else if (picker_.highlighted_ == family)
                fillRounded(painter, QRectF(row), DS::Radius::md, tokenColor(DS::Color::fieldHover, *this));
            const QColor ink = tokenColor(current ? DS::Color::textOnAccent : DS::Color::text, *this);
            const int trailing = current && picker_.options_.onPickStyle ? FontStylesButton::side + 8 : 0;
            const QRect text = row.adjusted(8, 0, -8 - trailing, 0);
            // The faces are made off the main thread while the picker sorts; until then the names
            // show in the body font (made here only for a family the sorting did not cover).
            std::optional<std::shared_ptr<const FontPreview::Face>> face =
                FontPreview::cachedFace(family, bodySize);
            if (!face && picker_.sorted_)
                face = FontPreview::face(family, bodySize);
            if (face && *face) {
                drawName(painter, family, bodySize, **face, text, ink);
                continue;
            }
            painter.setFont(DS::Font::body().font());
            painter.setPen(ink);
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(family, Qt::ElideRight, text.width()));
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override { hoverAt(event->position().toPoint()); }

    void leaveEvent(QEvent*) override {
        if (hoveredRow_ && *hoveredRow_ < picker_.list_.size() &&
            picker_.highlighted_ == picker_.list_[*hoveredRow_])
            picker_.setHighlighted(std::nullopt);
        hoveredRow_.reset();
    }

    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : std::nullopt;
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const auto index = indexAt(event->position().toPoint());
        const bool same = event->button() == Qt::LeftButton && index && index == pressed_;
        pressed_.reset();
        if (same)
            picker_.choose(picker_.list_[*index]);
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            if (const auto index = indexAt(help->pos()))
                QToolTip::showText(help->globalPos(), plainToolTip(picker_.list_[*index]), this,
                                   rowRect(*index));
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

private:
    void hoverAt(QPoint p) {
        const auto index = indexAt(p);
        if (index == hoveredRow_)
            return;
        // Leaving a row clears the highlight only while it still names that row.
        if (hoveredRow_ && *hoveredRow_ < picker_.list_.size() &&
            picker_.highlighted_ == picker_.list_[*hoveredRow_])
            picker_.setHighlighted(std::nullopt);
        hoveredRow_ = index;
        if (index)
            picker_.setHighlighted(picker_.list_[*index]);
    }

    void placeStylesButton() {
        const auto& current = picker_.options_.current;
        const auto it =
            current ? std::find(picker_.list_.begin(), picker_.list_.end(), *current) : picker_.list_.end();
        if (!picker_.options_.onPickStyle || it == picker_.list_.end()) {
            styles_->hide();
            return;
        }
        const QRect row = rowRect(std::size_t(it - picker_.list_.begin()));
        styles_->setFamily(*current);
        styles_->setGeometry(row.right() + 1 - 8 - FontStylesButton::side,
                             row.top() + (row.height() - FontStylesButton::side) / 2, FontStylesButton::side,
                             FontStylesButton::side);
        styles_->show();
    }

    FontPicker& picker_;
    std::optional<std::size_t> hoveredRow_;
    std::optional<std::size_t> pressed_;
};

// ---- Styles button

FontStylesButton::FontStylesButton(MenuPanel::Session& menus, QWidget* parent)
    : QWidget(parent), menus_(menus) {
    setFixedSize(side, side);
    setToolTip(QStringLiteral("Styles"));
    setCursor(Qt::ArrowCursor);
}

void FontStylesButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIconAt(painter, Sym::more, DS::Icon::md().size(), QPointF(side / 2.0, side / 2.0),
                tokenColor(DS::Color::textOnAccent, *this));
}

void FontStylesButton::mousePressEvent(QMouseEvent* event) {
    event->accept(); // the row under the button must not take this click as a pick
}

void FontStylesButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    std::vector<std::optional<DarkMenu::Item>> items;
    for (const QString& name : Fonts::styles(family_)) {
        items.push_back(DarkMenu::Item{.title = name, .action = [pick = onPick, name] {
                                           if (pick)
                                               pick(name);
                                       }});
    }
    menu_ = DarkMenu::menu(items);
    DarkMenu::popUpBelow(menus_, *menu_, this, 4);
}

// ---- Picker

FontPicker::FontPicker(MenuPanel::Session& menus, Options options, QWidget* parent)
    : QWidget(parent), menus_(menus), options_(std::move(options)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (options_.showsHeader) {
        auto* header = new OverlayHeader(options_.title, nullptr, this);
        QObject::connect(&header->closeButton(), &QAbstractButton::clicked, this, [this] {
            if (options_.close)
                options_.close();
        });
        column->addWidget(header);
    }

    auto* controls = new QWidget(this);
    auto* stack = new QVBoxLayout(controls);
    stack->setContentsMargins(16, 8, 16, 8);
    stack->setSpacing(8);
    auto* searchBox = new FontSearchBox(controls);
    search_ = searchBox->field;
    stack->addWidget(searchBox);
    std::vector<MenuOption<FontKind>> kinds;
    for (const FontKind k : FontKinds::filters)
        kinds.push_back({k, toString(k), k == FontKind::sans});
    kindField_ = new MenuField<FontKind>(menus_,
                                         {.title = toString(kind_),
                                          .options = std::move(kinds),
                                          .selection = kind_,
                                          .onSelect = [this](FontKind k) { setKind(k); }},
                                         controls);
    kindField_->setFixedHeight(MenuFieldBase::fieldHeight);
    stack->addWidget(kindField_);
    column->addWidget(controls);
    column->addWidget(new FontDivider(this));

    message_ = new ListMessage(this);
    column->addWidget(message_);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    rows_ = new FontPickerRows(*this);
    scroll_->setWidget(rows_);
    scroll_->viewport()->setAutoFillBackground(false);
    rows_->setAutoFillBackground(false);
    column->addWidget(scroll_);
    column->addStretch(1);

    search_->onChange = [this](const QString& text) {
        query_ = text;
        highlighted_.reset();
        refresh();
    };
    search_->onSubmit = [this] { submit(); };
    search_->onMove = [this](int delta) { move(delta); };

    refresh();
    // Classification starts with the picker; the answer may come after the picker is gone.
    QPointer<FontPicker> self(this);
    // The rows' preview faces are made by the same job, so the first paint only fills outlines.
    const double size = DS::Font::body().size();
    FontKinds::prepare(
        options_.families,
        [self] {
            if (self) {
                self->sorted_ = true;
                self->refresh();
            }
        },
        {.missing = [size](const QString& family) { return !FontPreview::cachedFace(family, size); },
         .make = [size](const QString& family) { (void)FontPreview::face(family, size); }});
}

FontPicker::~FontPicker() = default;

std::vector<QString> FontPicker::listed(const std::vector<QString>& families, const QString& query,
                                        FontKind kind) {
    const QString q = query.trimmed().toLower();
    std::vector<QString> out;
    for (const QString& family : families) {
        if (!q.isEmpty() && !family.toLower().contains(q))
            continue;
        if (kind != FontKind::all && FontKinds::cached(family) != kind)
            continue;
        out.push_back(family);
    }
    return out;
}

int FontPicker::listHeight(std::size_t count) {
    return int(std::min<std::size_t>(count * rowHeight + 2 * listPadding, maximumListHeight));
}

void FontPicker::setQuery(const QString& query) {
    query_ = query;
    search_->setBoundText(query);
    highlighted_.reset();
    refresh();
}

void FontPicker::setKind(FontKind kind) {
    if (kind_ == kind)
        return;
    kind_ = kind;
    auto options = kindField_->options();
    options.title = toString(kind);
    options.selection = kind;
    kindField_->setOptions(std::move(options));
    refresh();
}

const QWidget& FontPicker::rowsView() const {
    return *rows_;
}

QString FontPicker::shownText() const {
    return message_->isVisibleTo(this) ? message_->text() : QString();
}

std::optional<QRect> FontPicker::rowRect(const QString& family) const {
    const auto it = std::find(list_.begin(), list_.end(), family);
    if (it == list_.end())
        return std::nullopt;
    return rows_->rowRect(std::size_t(it - list_.begin()));
}

FontStylesButton* FontPicker::stylesButton() const {
    return rows_->styles_->isVisibleTo(rows_) ? rows_->styles_ : nullptr;
}

void FontPicker::refresh() {
    list_ = listed(options_.families, query_, kind_);
    if (kind_ != FontKind::all && !sorted_) {
        message_->setText(QStringLiteral("Sorting fonts…"));
    } else if (list_.empty()) {
        message_->setText(QStringLiteral("No fonts found"));
    } else {
        message_->setText({});
    }
    const bool showsList = message_->text().isEmpty();
    message_->setVisible(!showsList);
    scroll_->setVisible(showsList);
    scroll_->setFixedHeight(showsList ? listHeight(list_.size()) : 0);
    rows_->styles_->onPick = [this](const QString& style) {
        if (options_.onPickStyle && options_.current)
            options_.onPickStyle(*options_.current, style);
    };
    rows_->rebuild();
}

void FontPicker::setHighlighted(std::optional<QString> family) {
    if (highlighted_ == family)
        return;
    highlighted_ = std::move(family);
    rows_->update();
}

void FontPicker::choose(const QString& family) {
    if (family == options_.current) {
        if (options_.close)
            options_.close();
    } else if (options_.onPick) {
        options_.onPick(family);
    }
}

void FontPicker::submit() {
    if (highlighted_ && std::find(list_.begin(), list_.end(), *highlighted_) != list_.end()) {
        choose(*highlighted_);
    } else if (!query_.trimmed().isEmpty() && !list_.empty()) {
        choose(list_.front());
    } else if (options_.close) {
        options_.close();
    }
}

void FontPicker::move(int delta) {
    if (list_.empty())
        return;
    const auto position = [&](const std::optional<QString>& family) -> std::optional<long> {
        if (!family)
            return std::nullopt;
        const auto it = std::find(list_.begin(), list_.end(), *family);
        return it == list_.end() ? std::nullopt : std::optional<long>(it - list_.begin());
    };
    std::optional<long> start = position(highlighted_);
    if (!start)
        start = position(options_.current);
    const long count = long(list_.size());
    long target = start ? *start + delta : (delta >= 1 ? delta - 1 : delta + count);
    target = std::clamp(target, 0L, count - 1);
    setHighlighted(list_[std::size_t(target)]);
    scrollToRow(list_[std::size_t(target)], false);
}

void FontPicker::scrollToRow(const QString& family, bool centre) {
    const std::optional<QRect> row = rowRect(family);
    if (!row)
        return;
    if (centre) {
        scroll_->verticalScrollBar()->setValue(row->center().y() - scroll_->viewport()->height() / 2);
    } else {
        scroll_->ensureVisible(row->center().x(), row->center().y(), 0, row->height() / 2);
    }
}

void FontPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first time the list is on screen, the current family's row is centred (only for the whole
    // list: a search shows its own first rows).
    if (!centred_ && scroll_->isVisibleTo(this) && options_.current && query_.isEmpty()) {
        centred_ = true;
        scrollToRow(*options_.current, true);
    }
}

} // namespace pelto
