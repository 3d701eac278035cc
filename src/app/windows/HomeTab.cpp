#include "app/windows/HomeTab.h"

#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"
#include "ui/home/HomeView.h"

#include <QPainter>
#include <QWidget>

namespace pelto {
namespace {

/// Draws the Home page: the panel colour, the folder symbol and two lines of text in the middle.
class HomePlaceholder final : public QWidget {
public:
    HomePlaceholder(HomeTab::OpenHandler open, HomeTab::CreateHandler create, QWidget* parent)
        : QWidget(parent), open_(std::move(open)), create_(std::move(create)) {
        setObjectName(QStringLiteral("PeltoHome"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Appearance look = appearanceOf(palette());
        painter.fillRect(rect(), DS::Color::canvas.resolve(look));
        const QPointF centre = QRectF(rect()).center();
        AppIcons::paint(painter, Sym::allFolders, QRectF(centre.x() - 16, centre.y() - 64, 32, 32),
                        DS::Color::textSecondary.resolve(look));
        painter.setPen(DS::Color::text.resolve(look));
        painter.setFont(DS::Font::title().font());
        painter.drawText(QRectF(0, centre.y() - 24, width(), 24), Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("Home"));
        painter.setPen(DS::Color::textSecondary.resolve(look));
        painter.setFont(DS::Font::body().font());
        painter.drawText(QRectF(0, centre.y() + 4, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("Open a file with Ctrl+O, or start a new one with Ctrl+N or +."));
    }

private:
    HomeTab::OpenHandler open_;
    HomeTab::CreateHandler create_;
};

} // namespace

QWidget* HomeTab::makeView(OpenHandler open, CreateHandler create, QWidget* parent, HomeStore* store,
                           HomeThumbnails* thumbnails, DocumentCache* cache, Inbox* inbox) {
    if (store) {
        return new pelto::HomeView(*store, thumbnails, cache, std::move(open), std::move(create), parent,
                                   inbox);
    }
    return new HomePlaceholder(std::move(open), std::move(create), parent);
}

} // namespace pelto
