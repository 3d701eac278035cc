#include "ui/home/HomeProfileRow.h"

#include "services/UserProfile.h"
#include "ui/controls/AvatarImage.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/foundation/DSTokens.h"

#include <QFontMetricsF>
#include <QPainter>

namespace pelto {

HomeProfileRow::HomeProfileRow(const UserProfile& profile, QWidget* parent) : QWidget(parent), profile_(profile) {
    setFixedSize(width, height);
}

void HomeProfileRow::paint(QPainter& p, const QRectF& row, const UserProfile& profile, bool hovered,
                           Appearance look) {
    if (hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(DS::Color::field.resolve(look));
        p.drawRoundedRect(row, 8, 8);
    }
    AvatarImage::paint(p, QRectF(row.left() + 4, row.center().y() - 12, 24, 24),
                       QString::fromStdString(profile.initial()),
                       profile.photo() ? std::optional<QByteArray>(QByteArray::fromStdString(*profile.photo()))
                                       : std::nullopt,
                       PresenceColors::userColor(profile.user()).resolve(look),
                       DS::Color::textOnAccent.resolve(look), DS::Font::bodyMedium().font());
    const QFont nameFont = DS::Font::menu().font();
    p.setFont(nameFont);
    p.setPen(DS::Color::text.resolve(look));
    const QRectF nameRect = row.adjusted(4 + 24 + 4, 0, -4, 0);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(QString::fromStdString(profile.name()), Qt::ElideRight,
                                                  nameRect.width()));
}

void HomeProfileRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, rect(), profile_, underMouse(), appearanceOf(palette()));
}

} // namespace pelto
