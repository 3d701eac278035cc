#include "ui/paint/ScreenColorSampler.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace pelto {
namespace {

/// X11: the screen under the pointer grabbed once and shown full screen; a click picks the pixel under
/// the pointer (a loupe shows it magnified), Esc or a right click cancels.
class GrabPicker final : public QWidget {
public:
    GrabPicker(QScreen& screen, std::function<void(std::optional<RGBA>)> done)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
          done_(std::move(done)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
        grab_ = screen.grabWindow(0);
        image_ = grab_.toImage();
        setGeometry(screen.geometry());
    }
    ~GrabPicker() override { finish(std::nullopt); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(rect(), grab_);
        const QPoint at = mapFromGlobal(QCursor::pos());
        const QRect source(pixelAt(at) - QPoint(7, 7), QSize(15, 15));
        const QRect loupe(at + QPoint(16, 16), QSize(120, 120));
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(loupe, image_, source);
        p.setPen(QPen(Qt::white, 2));
        p.drawRect(loupe);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(loupe.center().x() - 4, loupe.center().y() - 4, 8, 8);
    }
    void mouseMoveEvent(QMouseEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            const QColor c = image_.pixelColor(pixelAt(event->position().toPoint())).toRgb();
            finish(RGBA{c.redF(), c.greenF(), c.blueF(), 1});
        }
        close();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close();
        }
    }

private:
    QPoint pixelAt(QPoint at) const {
        const double ratio =
            image_.devicePixelRatio() * image_.width() / std::max(1.0, width() * image_.devicePixelRatio());
        return QPoint(std::clamp(int(at.x() * ratio), 0, image_.width() - 1),
                      std::clamp(int(at.y() * ratio), 0, image_.height() - 1));
    }
    void finish(std::optional<RGBA> colour) {
        if (auto done = std::exchange(done_, nullptr)) {
            done(colour);
        }
    }

    QPixmap grab_;
    QImage image_;
    std::function<void(std::optional<RGBA>)> done_;
};

class X11Sampler final : public ScreenColorSampler {
public:
    void sample(QWidget* near, std::function<void(std::optional<RGBA>)> done) override {
        QScreen* screen = near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
        if (!screen) {
            done(std::nullopt);
            return;
        }
        auto* picker = new GrabPicker(*screen, std::move(done));
        picker->show();
        picker->activateWindow();
        picker->grabKeyboard();
    }
};

} // namespace

ScreenColorSampler* ScreenColorSampler::platform() {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        static X11Sampler sampler;
        return &sampler;
    }
    // Wayland allows no screen grab; the desktop portal's PickColor would serve there, offscreen has
    // no screen at all.
    return nullptr;
}

} // namespace pelto
