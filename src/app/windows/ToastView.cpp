#include "app/windows/ToastView.h"

#include "editor/EditorClock.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pelto {
namespace {
/// Opacity steps of a fade, about a display frame apart.
constexpr double frame = 1.0 / 60;
} // namespace

ToastCenter& ToastCenter::instance() {
    static ToastCenter center;
    return center;
}

ToastView::ToastView(EditorClock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    setObjectName(QStringLiteral("PeltoToast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void ToastView::show(const std::string& message, const Editor& editor) {
    Q_EMIT ToastCenter::instance().posted(&editor, QString::fromStdString(message));
}

QSize ToastView::sizeHint() const {
    const double textWidth = QFontMetricsF(DS::Font::bodyMedium().font()).horizontalAdvance(text_);
    return {static_cast<int>(std::ceil(textWidth + 2 * textInset)), static_cast<int>(pillHeight)};
}

void ToastView::present(const QString& message) {
    text_ = message;
    ++hideTicket_;
    resize(sizeHint());
    updateGeometry();
    QWidget::show();
    raise();
    fade(1, fadeIn, {});
    const unsigned ticket = hideTicket_;
    clock_.schedule(hold, this, [this, ticket] {
        if (ticket != hideTicket_) {
            return;
        }
        fade(0, fadeOut, [this] {
            if (alpha_ == 0) {
                hide();
            }
        });
    });
    update();
}

void ToastView::fade(double to, double duration, std::function<void()> done) {
    ++fadeTicket_;
    fadeFrom_ = alpha_;
    fadeTo_ = to;
    fadeStart_ = clock_.now();
    fadeDuration_ = duration;
    fadeDone_ = std::move(done);
    const unsigned ticket = fadeTicket_;
    clock_.schedule(std::min(frame, duration), this, [this, ticket] { fadeStep(ticket); });
}

void ToastView::fadeStep(unsigned ticket) {
    if (ticket != fadeTicket_) {
        return;
    }
    // Within a microsecond of the end counts as the end, so the fade lands on its value exactly.
    const double elapsed = clock_.now() - fadeStart_;
    const double t = elapsed >= fadeDuration_ - 1e-6 ? 1 : std::clamp(elapsed / fadeDuration_, 0.0, 1.0);
    alpha_ = fadeFrom_ + (fadeTo_ - fadeFrom_) * t;
    update();
    if (t >= 1) {
        alpha_ = fadeTo_;
        if (auto done = std::exchange(fadeDone_, {})) {
            done();
        }
        return;
    }
    const double remaining = fadeStart_ + fadeDuration_ - clock_.now();
    clock_.schedule(std::min(frame, remaining), this, [this, ticket] { fadeStep(ticket); });
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha_);
    const Appearance look = appearanceOf(palette());
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(pill, DS::Radius::lg, DS::Radius::lg);
    painter.fillPath(path, DS::Color::toast.resolve(look));
    painter.setPen(QPen(DS::Color::menuBorder.resolve(look), 1));
    painter.drawPath(path);
    painter.setPen(DS::Color::menuText.resolve(look));
    const QFont font = DS::Font::bodyMedium().font();
    painter.setFont(font);
    // A pill held narrower than its text (a small window) shortens the text in the middle.
    const QRectF box = QRectF(rect()).adjusted(textInset, 0, -textInset, 0);
    painter.drawText(box, Qt::AlignCenter,
                     QFontMetricsF(font).elidedText(text_, Qt::ElideMiddle, box.width()));
}

} // namespace pelto
