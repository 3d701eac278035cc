#include "ui/controls/InspectorSection.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {} // namespace

// ---- Caption ---------------------------------------------------------------------------------

Caption::Caption(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Caption::setText(QString text) {
    text_ = std::move(text);
    update();
}

QSize Caption::sizeHint() const {
    return {QFontMetrics(DS::Font::body().font()).horizontalAdvance(text_), height};
}

void Caption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(DS::Font::body().font());
    painter.setPen(tokenColor(DS::Color::textSecondary, *this));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

// ---- Push buttons ----------------------------------------------------------------------------

PushButton::PushButton(bool primary, QString title, std::function<void()> action, QWidget* parent)
    : ClickArea(parent), action(std::move(action)), primary_(primary), title_(std::move(title)) {
    setFixedHeight(height);
    setFocusPolicy(Qt::NoFocus);
}

void PushButton::setTitle(QString title) {
    title_ = std::move(title);
    updateGeometry();
    update();
}

void PushButton::setButtonEnabled(bool enabled) {
    if (enabled_ != enabled) {
        enabled_ = enabled;
        update();
    }
}

void PushButton::trigger() {
    if (enabled_ && action) {
        const auto run = action;
        run();
    }
}

QSize PushButton::sizeHint() const {
    // The title's exact width, rounded up: the whole-pixel advance may fall short of it by a fraction,
    // and the title painted into that room would be cut to an ellipsis ("Contin…").
    const QFont shown(DS::Font::bodyMedium().font().resolve(font()), this);
    return {int(std::ceil(QFontMetricsF(shown).horizontalAdvance(title_))) + 2 * padding, height};
}

void PushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(enabled_ ? 1 : DS::Opacity::disabled);
    if (primary_) {
        const bool hover = isHovering() && enabled_;
        fillRounded(painter, QRectF(rect()), DS::Radius::md,
                    tokenColor(hover ? DS::Color::primaryButtonHover : DS::Color::primaryButton, *this));
    } else {
        // The quiet button is a 1-point outline with no fill and no hover look of its own.
        strokeRoundedInside(painter, QRectF(rect()), DS::Radius::md, 1, tokenColor(DS::Color::border, *this));
    }
    painter.setFont(DS::Font::bodyMedium().font());
    painter.setPen(primary_ ? tokenColor(DS::Color::textOnPrimary, *this)
                            : palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(padding, 0, -padding, 0), Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(title_, Qt::ElideRight, width() - 2 * padding));
}

void PushButton::clicked() {
    trigger();
}

// ---- InspectorSection ------------------------------------------------------------------------

namespace {

/// Rows of a section's content shown or hidden ask the content's layout again: the section takes its
/// new height in the same turn (the content sits outside any layout of the section's, so nothing
/// else tells it). Owned by the content it watches.
class ContentWatch final : public QObject {
public:
    ContentWatch(InspectorSection& section, QObject* content) : QObject(content), section_(section) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            QCoreApplication::postEvent(&section_, new QEvent(QEvent::LayoutRequest));
        }
        return false;
    }

private:
    InspectorSection& section_;
};

} // namespace

class SectionHeader final : public QWidget {
public:
    explicit SectionHeader(InspectorSection& section) : QWidget(&section), section_(section) {
        setFixedHeight(InspectorSection::headerHeight);
    }
    bool hovered = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool addMode = section_.isAddMode();
        const int right = (addMode || section_.add_ || section_.accessory_ ? rightWidth() : 0) +
                          (section_.tool_ && section_.tool_->isVisibleTo(this) ? 32 : 0);
        painter.setFont(DS::Font::bodyStrong().font());
        painter.setPen(tokenColor(DS::Color::text, *this));
        const int textWidth = std::max(0, width() - right - (right ? 4 : 0));
        painter.drawText(
            QRect(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(section_.options_.title, Qt::ElideRight, textWidth));
        if (addMode) {
            const QRectF square(width() - 32, (height() - 32) / 2.0, 32, 32);
            if (hovered) {
                fillRounded(painter, square, DS::Radius::md, tokenColor(DS::Color::fieldHover, *this));
            }
            paintIconAt(painter, Sym::plus, DS::Font::body().size(), square.center(),
                        tokenColor(DS::Color::text, *this, 0.85));
        }
    }
    void enterEvent(QEnterEvent*) override {
        hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hovered = false;
        update();
    }
    void mousePressEvent(QMouseEvent* event) override { pressed_ = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool pressed = pressed_;
        pressed_ = false;
        if (pressed && section_.isAddMode() && rect().contains(event->position().toPoint())) {
            const auto add = section_.options_.onAdd;
            add();
        }
    }

private:
    int rightWidth() const {
        if (section_.isAddMode() || section_.add_) {
            return 32;
        }
        return section_.accessory_ ? section_.accessory_->sizeHint().width() : 0;
    }

    InspectorSection& section_;
    bool pressed_ = false;
};

InspectorSection::InspectorSection(Options options, Build content, Build accessory, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), buildContent_(std::move(content)),
      buildAccessory_(std::move(accessory)), header_(new SectionHeader(*this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    apply();
}

void InspectorSection::setOptions(Options options) {
    options_ = std::move(options);
    apply();
}

void InspectorSection::apply() {
    // Content exists only while there is something to show.
    if (options_.isEmpty) {
        delete content_;
        content_ = nullptr;
    } else if (!content_ && buildContent_) {
        content_ = buildContent_();
        if (content_) {
            content_->setParent(this);
            content_->installEventFilter(new ContentWatch(*this, content_));
            content_->show();
        }
    }
    const bool wantsAddButton = !options_.isEmpty && options_.onAdd;
    if (wantsAddButton) {
        IconButton::Options add{
            .symbol = QString::fromUtf8(Sym::plus.data(), static_cast<qsizetype>(Sym::plus.size())),
            .help = options_.addHelp,
            .size = 32,
            .action = options_.onAdd};
        if (!add_) {
            add_ = new IconButton(std::move(add), header_);
            add_->show();
        } else {
            add_->setOptions(std::move(add));
        }
    } else {
        delete add_;
        add_ = nullptr;
    }
    const bool wantsAccessory = !options_.onAdd && buildAccessory_;
    if (wantsAccessory && !accessory_) {
        accessory_ = buildAccessory_();
        if (accessory_) {
            accessory_->setParent(header_);
            accessory_->show();
        }
    } else if (!wantsAccessory) {
        delete accessory_;
        accessory_ = nullptr;
    }
    header_->setToolTip(isAddMode() ? plainToolTip(options_.addHelp) : QString());
    header_->setCursor(isAddMode() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    relayout();
    updateGeometry();
    update();
    header_->update();
}

void InspectorSection::setHeaderTool(QWidget* tool) {
    delete tool_;
    tool_ = tool;
    if (tool_) {
        tool_->setParent(header_);
        tool_->show();
    }
    relayout();
}

int InspectorSection::heightForWidth(int width) const {
    int h = 4 + headerHeight;
    if (content_) {
        const int inner = std::max(0, width - 2 * inset);
        const int contentHeight = content_->hasHeightForWidth()
                                      ? content_->heightForWidth(inner)
                                      : std::max(content_->sizeHint().height(), content_->minimumHeight());
        h += 8 + contentHeight;
    }
    return h + bottomInset();
}

QSize InspectorSection::sizeHint() const {
    return {240, heightForWidth(240)};
}

void InspectorSection::relayout() {
    const int inner = std::max(0, width() - 2 * inset);
    header_->setGeometry(inset, 4, inner, headerHeight);
    if (add_) {
        add_->move(inner - 32, (headerHeight - 32) / 2);
    }
    int right = add_ || isAddMode() ? inner - 32 : inner;
    if (accessory_) {
        const QSize hint = accessory_->sizeHint();
        accessory_->setGeometry(inner - hint.width(), (headerHeight - hint.height()) / 2, hint.width(),
                                hint.height());
        right = std::min(right, inner - hint.width());
    }
    if (tool_) {
        tool_->setGeometry(right - 32, (headerHeight - 32) / 2, 32, 32);
    }
    if (content_) {
        const int top = 4 + headerHeight + 8;
        content_->setGeometry(inset, top, inner, std::max(0, height() - top - bottomInset()));
    }
}

void InspectorSection::resizeEvent(QResizeEvent*) {
    relayout();
}

bool InspectorSection::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        relayout();
    }
    return QWidget::event(event);
}

void InspectorSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 1), tokenColor(DS::Color::border, *this));
}

// ---- Row2 ------------------------------------------------------------------------------------

Row2::Row2(std::pair<std::optional<QString>, std::optional<QString>> captions, QWidget* a, QWidget* b,
           QWidget* c, QWidget* parent)
    : QWidget(parent), captions_(std::move(captions)), a_(a), b_(b), c_(c) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (hasCaptionRow()) {
        captionA_ = new Caption(captions_.first.value_or(QString()), this);
        captionB_ = new Caption(captions_.second.value_or(QString()), this);
    }
    for (QWidget* w : {a_, b_, c_}) {
        if (w) {
            w->setParent(this);
            w->show();
        }
    }
    setFixedHeight(hasCaptionRow() ? Caption::height + 4 + cell : cell);
}

QSize Row2::sizeHint() const {
    return {248, height()};
}

QRect Row2::column(int index) const {
    const int w = std::max(0, (width() - cell - 2 * gap) / 2);
    const int top = hasCaptionRow() ? Caption::height + 4 : 0;
    return {index == 0 ? 0 : w + gap, top, w, cell};
}

QRect Row2::captionRect(int index) const {
    if (!hasCaptionRow()) {
        return {};
    }
    const QRect col = column(index);
    return {col.x(), 0, col.width(), Caption::height};
}

void Row2::relayout() {
    if (captionA_) {
        captionA_->setGeometry(captionRect(0));
        captionB_->setGeometry(captionRect(1));
    }
    // A view that does not stretch keeps its own width, centred in its column.
    const auto place = [](QWidget* w, const QRect& col) {
        if (!w) {
            return;
        }
        const bool stretches = w->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        const int width = stretches ? col.width() : std::min(col.width(), w->sizeHint().width());
        const int height = std::min(col.height(), w->sizeHint().height() > 0 ? w->sizeHint().height() : cell);
        w->setGeometry(col.x() + (col.width() - width) / 2, col.y() + (col.height() - height) / 2, width,
                       height);
    };
    place(a_, column(0));
    place(b_, column(1));
    if (c_) {
        const QRect col = column(1);
        c_->setGeometry(col.right() + 1 + gap, col.y(), cell, cell);
    }
}

void Row2::resizeEvent(QResizeEvent*) {
    relayout();
}

} // namespace pelto
