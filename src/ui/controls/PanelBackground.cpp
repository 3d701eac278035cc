#include "ui/controls/PanelBackground.h"

#include "ui/foundation/DSColor.h"

#include <QPaintEvent>
#include <QPainter>

namespace pelto {

PanelBackground::PanelBackground(Material material, QWidget* parent) : QWidget(parent), material_(material) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PanelBackground::setMaterial(Material material) {
    if (material_ == material) {
        return;
    }
    material_ = material;
    update();
}

QColor PanelBackground::colour(Material material, const QPalette& palette) {
    const Appearance appearance = appearanceOf(palette);
    switch (material) {
    case Material::windowBackground:
        return palette.color(QPalette::Window);
    case Material::sidebar:
        return DS::Color::titlebar.resolve(appearance);
    case Material::popover:
        return DS::Color::panel.resolve(appearance);
    case Material::menu:
        return DS::Color::menu.resolve(appearance);
    }
    return palette.color(QPalette::Window);
}

void PanelBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), colour(material_, palette()));
}

} // namespace pelto
