#include "ui/palette/PaletteSupport.h"

#include <QApplication>
#include <QEvent>

namespace pelto::PaletteSupport {

void clearBackgrounds(std::initializer_list<QWidget*> layers) {
    for (QWidget* layer : layers) {
        layer->setAutoFillBackground(false);
        QPalette clear = layer->palette();
        clear.setColor(QPalette::Window, Qt::transparent);
        clear.setColor(QPalette::Base, Qt::transparent);
        layer->setPalette(clear);
    }
}

bool isPressOutside(const QObject* watched, const QEvent* event, const QWidget* palette) {
    return event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
           !isInside(watched, palette);
}

void dismissWhenLeft(QWidget& palette, std::function<void()> dismiss) {
    QObject::connect(qApp, &QApplication::focusChanged, &palette,
                     [&palette, dismiss](QWidget* old, QWidget* now) {
                         // Only a palette that had the focus loses it; a palette that never got it
                         // stays.
                         if (isInside(old, &palette) && !isInside(now, &palette))
                             dismiss();
                     });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &palette,
                     [dismiss](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive)
                             dismiss();
                     });
}

void stopListening(QWidget& palette) {
    QObject::disconnect(qApp, nullptr, &palette, nullptr);
    qApp->removeEventFilter(&palette);
}

} // namespace pelto::PaletteSupport
