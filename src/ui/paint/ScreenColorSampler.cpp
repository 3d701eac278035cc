#include "ui/paint/ScreenColorSampler.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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

/// Wayland: the desktop portal's Screenshot.PickColor. The answer comes as the Response signal of a
/// request object whose path the token names; the portal's own picker handles Esc.
class PortalResponse final : public QObject {
    Q_OBJECT
public:
    explicit PortalResponse(std::function<void(std::optional<RGBA>)> done) : done_(std::move(done)) {}
    void finish(std::optional<RGBA> colour) {
        if (auto done = std::exchange(done_, nullptr)) {
            done(colour);
        }
        deleteLater();
    }

public Q_SLOTS:
    void response(uint code, const QVariantMap& results) {
        std::optional<RGBA> colour;
        if (code == 0 && results.contains(QStringLiteral("color"))) {
            double r = 0;
            double g = 0;
            double b = 0;
            const QDBusArgument arg = results.value(QStringLiteral("color")).value<QDBusArgument>();
            arg.beginStructure();
            arg >> r >> g >> b;
            arg.endStructure();
            colour = RGBA{std::clamp(r, 0.0, 1.0), std::clamp(g, 0.0, 1.0), std::clamp(b, 0.0, 1.0), 1};
        }
        finish(colour);
    }

private:
    std::function<void(std::optional<RGBA>)> done_;
};

class PortalSampler final : public ScreenColorSampler {
public:
    void sample(QWidget*, std::function<void(std::optional<RGBA>)> done) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            done(std::nullopt);
            return;
        }
        const QString token = QStringLiteral("pelto%1").arg(++requests_);
        QString sender = bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
        auto* response = new PortalResponse(std::move(done));
        bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), path,
                    QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), response,
                    SLOT(response(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("PickColor"));
        call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), response);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, response,
                         [response](QDBusPendingCallWatcher* w) {
                             if (w->isError()) {
                                 response->finish(std::nullopt); // no portal, or it refused
                             }
                             w->deleteLater();
                         });
    }

private:
    int requests_ = 0;
};

} // namespace

ScreenColorSampler* ScreenColorSampler::platform() {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        static X11Sampler sampler;
        return &sampler;
    }
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
        static PortalSampler sampler;
        return &sampler;
    }
    // Offscreen there is no screen to pick from.
    return nullptr;
}

} // namespace pelto

#include "ScreenColorSampler.moc"
