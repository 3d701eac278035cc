#include "app/windows/TabStripView.h"

#include "app/windows/TabController.h"
#include "app/windows/TabWindowHost.h"
#include "ui/controls/ControlPaint.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelto {
namespace {

const QString homeLabel = QStringLiteral("Home");

double chipY() {
    return std::round((TabStripView::height - TabStripView::chipHeight) / 2);
}

QFont labelFont() {
    return DS::Font::menu().font();
}

double textWidth(const QString& text) {
    return QFontMetricsF(labelFont()).horizontalAdvance(text);
}

QFont updateFont() {
    return DS::Font::bodyMedium().font();
}

/// The icon square of a chip or tab: 16 × 16 at (left + 8, centre − 8).
QRectF iconSquare(const QRectF& chip) {
    return {chip.left() + 8, chip.center().y() - 8, 16, 16};
}

/// Draws `text` at `topLeft`; past `maxWidth` its last 24 points fade out instead of being cut.
void drawFaded(QPainter& painter, const QString& text, QPointF topLeft, double maxWidth,
               const QColor& colour) {
    const QFontMetricsF metrics(labelFont());
    const double width = metrics.horizontalAdvance(text);
    const QRectF box(topLeft, QSizeF(std::ceil(width), metrics.height()));
    painter.setFont(labelFont());
    painter.setPen(colour);
    if (width <= maxWidth) {
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    const double clipWidth = std::max(maxWidth, 0.0);
    if (clipWidth <= 0) {
        return;
    }
    const double ratio = painter.device()->devicePixelRatioF();
    QPixmap layer(QSize(static_cast<int>(std::ceil(clipWidth * ratio)),
                        static_cast<int>(std::ceil(metrics.height() * ratio))));
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        inner.setRenderHint(QPainter::TextAntialiasing);
        inner.setFont(labelFont());
        inner.setPen(colour);
        inner.drawText(QRectF(0, 0, box.width(), box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        const double fade = std::min(clipWidth, TabStripView::fadeWidth);
        QLinearGradient gradient(clipWidth - fade, 0, clipWidth, 0);
        gradient.setColorAt(0, QColor(0, 0, 0, 0));
        gradient.setColorAt(1, QColor(0, 0, 0, 255));
        inner.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        inner.fillRect(QRectF(clipWidth - fade, 0, fade, box.height()), gradient);
    }
    painter.drawPixmap(topLeft, layer);
}

} // namespace

TabStripView::TabStripView(TabWindowHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("PeltoTabStrip"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    fileMenuTimer_ = new QTimer(this);
    fileMenuTimer_->setSingleShot(true);
    connect(fileMenuTimer_, &QTimer::timeout, this, [this] {
        TabController* tab = std::exchange(fileMenuTab_, nullptr);
        // The tab may have closed or lost its place in front while the click waited.
        if (!tab || !host_.contains(tab) || host_.active() != tab || !host_.showFileMenu)
            return;
        for (std::size_t i = 0; i < drawnTabs_.size() && i < geometry_.tabs.size(); ++i)
            if (drawnTabs_[i] == tab)
                host_.showFileMenu(*this, geometry_.tabs[i].rect.toAlignedRect());
    });
    connect(&host_, &TabWindowHost::tabsChanged, this, [this] {
        // A closed tab under rename is dropped without committing, after this turn.
        if (renaming_ && !host_.contains(renaming_)) {
            renaming_ = nullptr;
            QTimer::singleShot(0, this, [this] { endRename(false); });
        }
        update();
    });
}

TabStripView::~TabStripView() = default;

QSize TabStripView::sizeHint() const {
    return {TabWindowHost::initialWidth, static_cast<int>(height)};
}

QSize TabStripView::minimumSizeHint() const {
    return {0, static_cast<int>(height)};
}

TabStripGeometry TabStripView::measure(double homeLabelWidth, const std::vector<double>& labelWidths,
                                       double rightLimit) {
    TabStripGeometry g;
    const double y = chipY();
    g.home = QRectF(leadingInset, y, std::ceil(homeLabelWidth) + 42, chipHeight);
    g.separator = QRectF(g.home.right() + 8, g.home.top() + 4, 1, 24);
    const double firstX = g.home.right() + 17;
    const auto count = static_cast<double>(labelWidths.size());
    g.largestWidth = labelWidths.empty()
                         ? maximumTabWidth
                         : std::max((rightLimit - 48 - firstX) / count - gap, minimumTabWidth);
    double x = firstX;
    for (const double label : labelWidths) {
        const double natural = std::ceil(label) + 66;
        const double width = std::min({natural, g.largestWidth, maximumTabWidth});
        TabStripGeometry::Tab tab;
        tab.rect = QRectF(x, y, width, chipHeight);
        tab.close = QRectF(tab.rect.right() - 26, tab.rect.center().y() - 9, 18, 18);
        tab.labelX = x + 32;
        tab.labelMaxWidth = tab.close.left() - 8 - tab.labelX;
        g.tabs.push_back(tab);
        x = tab.rect.right() + gap;
    }
    g.plus = QRectF(x + 4, y, 32, 32);
    return g;
}

QRectF TabStripView::updateButtonRect(double stripWidth, double textWidth) {
    const double width = std::ceil(textWidth) + 32;
    return {stripWidth - 8 - width, chipY() + 4, width, 24};
}

void TabStripView::setUpdateButton(std::optional<UpdateButton> button) {
    if (button && button->text.isEmpty())
        button.reset();
    if (button == updateButton_)
        return;
    updateButton_ = std::move(button);
    if (!updateButton_ && QToolTip::isVisible())
        QToolTip::hideText();
    update();
}

TabStripGeometry TabStripView::currentGeometry() const {
    std::vector<double> labels;
    for (const auto& tab : host_.tabs()) {
        if (tab.get() == renaming_ && renameField_) {
            // While renamed the tab grows with the field: its fitting width plus 36, less the 66 the
            // measure adds to a label.
            labels.push_back(textWidth(renameField_->text()) + 8 + 36 - 66);
        } else {
            labels.push_back(textWidth(QString::fromStdString(tab->title())));
        }
    }
    QRectF button;
    if (updateButton_)
        button =
            updateButtonRect(width(), QFontMetricsF(updateFont()).horizontalAdvance(updateButton_->text));
    TabStripGeometry g = measure(textWidth(homeLabel), labels, updateButton_ ? button.left() : width());
    g.update = button;
    return g;
}

void TabStripView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Appearance look = appearanceOf(palette());
    const QColor text = DS::Color::text.resolve(look);
    const QColor secondary = DS::Color::textSecondary.resolve(look);
    const QColor field = DS::Color::field.resolve(look);
    const QColor fieldHover = DS::Color::fieldHover.resolve(look);
    const auto hovered = [this](const QRectF& r) { return hover_ && r.contains(*hover_); };

    painter.fillRect(rect(), DS::Color::panel.resolve(look));
    painter.fillRect(QRectF(0, height - 1, width(), 1), DS::Color::border.resolve(look));

    geometry_ = currentGeometry();
    drawnTabs_.clear();
    const QFontMetricsF metrics(labelFont());
    const auto labelY = [&](const QRectF& chip) {
        return std::round(chip.center().y() - metrics.height() / 2);
    };

    // Home.
    const bool homeActive = host_.active() == nullptr;
    if (homeActive) {
        fillRounded(painter, geometry_.home, cornerRadius, field);
    } else if (hovered(geometry_.home)) {
        fillRounded(painter, geometry_.home, cornerRadius, fieldHover);
    }
    AppIcons::paint(painter, Sym::allFolders, iconSquare(geometry_.home), homeActive ? text : secondary);
    drawFaded(painter, homeLabel, QPointF(geometry_.home.left() + 32, labelY(geometry_.home)), 1e9,
              homeActive ? text : secondary);
    painter.fillRect(geometry_.separator, DS::Color::border.resolve(look));

    // Document tabs.
    for (std::size_t i = 0; i < host_.tabs().size() && i < geometry_.tabs.size(); ++i) {
        TabController& tab = *host_.tabs()[i];
        const TabStripGeometry::Tab& g = geometry_.tabs[i];
        drawnTabs_.push_back(&tab);
        const bool active = host_.active() == &tab;
        const QColor ink = active ? text : secondary;
        if (active) {
            fillRounded(painter, g.rect, cornerRadius, field);
        } else if (hovered(g.rect)) {
            fillRounded(painter, g.rect, cornerRadius, fieldHover);
        }
        AppIcons::paint(painter, Sym::file, iconSquare(g.rect), ink);
        if (&tab == renaming_ && renameField_) {
            const double fieldX = g.labelX - 4;
            const double fitting = textWidth(renameField_->text()) + 8;
            const double w = std::max(std::min(g.rect.right() - 4 - fieldX, fitting), 24.0);
            renameField_->setGeometry(
                static_cast<int>(fieldX),
                static_cast<int>(std::round(g.rect.center().y() - renameField_->height() / 2.0)),
                static_cast<int>(std::ceil(w)), renameField_->height());
            continue;
        }
        drawFaded(painter, QString::fromStdString(tab.title()), QPointF(g.labelX, labelY(g.rect)),
                  g.labelMaxWidth, ink);
        const bool showClose = hovered(g.rect) || (!tab.showsUnsavedMark() && active);
        if (!hovered(g.rect) && tab.showsUnsavedMark()) {
            const QPointF c = g.close.center();
            QPainterPath dot;
            dot.addEllipse(c, 4, 4);
            painter.fillPath(dot, secondary);
        } else if (showClose) {
            if (hovered(g.close)) {
                fillRounded(painter, g.close, 4, fieldHover);
            }
            const double side = AppIcons::side(DS::Icon::md().size());
            const QPointF c = g.close.center();
            AppIcons::paint(painter, Sym::close,
                            QRectF(std::round(c.x() - side / 2), std::round(c.y() - side / 2), side, side),
                            secondary);
        }
    }

    // "+".
    if (hovered(geometry_.plus)) {
        fillRounded(painter, geometry_.plus, cornerRadius, fieldHover);
    }
    const QPointF c = geometry_.plus.center();
    AppIcons::paint(painter, Sym::plus, QRectF(c.x() - 8, c.y() - 8, 16, 16), secondary);

    // The update button.
    if (updateButton_) {
        const QRectF& r = geometry_.update;
        const bool prominent = updateButton_->prominent;
        const DSColor& fill = prominent
                                  ? (hovered(r) ? DS::Color::primaryButtonHover : DS::Color::primaryButton)
                                  : (hovered(r) ? DS::Color::fieldHover : DS::Color::field);
        fillRounded(painter, r, cornerRadius, fill.resolve(look));
        const QFontMetricsF buttonMetrics(updateFont());
        painter.setFont(updateFont());
        painter.setPen((prominent ? DS::Color::textOnPrimary : DS::Color::text).resolve(look));
        const double top = std::round(r.center().y() - buttonMetrics.height() / 2);
        painter.drawText(QRectF(r.left() + 16, top, r.right() - r.left() - 16, buttonMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, updateButton_->text);
    }
}

bool TabStripView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (updateButton_ && geometry_.update.contains(help->pos()) && !updateButton_->toolTip.isEmpty()) {
            QToolTip::showText(help->globalPos(), updateButton_->toolTip, this,
                               geometry_.update.toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void TabStripView::mouseMoveEvent(QMouseEvent* event) {
    hover_ = event->position();
    update();
}

void TabStripView::leaveEvent(QEvent*) {
    hover_.reset();
    update();
}

void TabStripView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        click(event->position(), 1);
    }
}

void TabStripView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        click(event->position(), 2);
    }
}

void TabStripView::click(QPointF p, int clickCount) {
    // A second click of a double click takes back the file name menu the first one asked for.
    fileMenuTimer_->stop();
    fileMenuTab_ = nullptr;
    if (updateButton_ && geometry_.update.contains(p)) {
        // The second click of a double click is not a second request.
        if (clickCount == 1 && updateClicked)
            updateClicked();
        return;
    }
    if (geometry_.home.contains(p)) {
        host_.showHome();
        return;
    }
    if (geometry_.plus.contains(p)) {
        if (host_.newDocument) {
            host_.newDocument();
        }
        return;
    }
    for (std::size_t i = 0; i < geometry_.tabs.size() && i < drawnTabs_.size(); ++i) {
        const TabStripGeometry::Tab& g = geometry_.tabs[i];
        if (!g.rect.contains(p)) {
            continue;
        }
        TabController* tab = drawnTabs_[i];
        if (!host_.contains(tab)) {
            return;
        }
        if (clickCount == 2 && !g.close.contains(p)) {
            beginRename(*tab);
        } else if (g.close.contains(p)) {
            if (tab->confirmClose()) {
                host_.remove(tab);
            }
        } else if (host_.active() != tab) {
            host_.activate(tab);
        } else {
            openFileMenuLater(*tab);
        }
        return;
    }
    QWidget* window = this->window();
    if (clickCount == 2) {
        window->isMaximized() ? window->showNormal() : window->showMaximized();
    } else if (QWindow* handle = window->windowHandle()) {
        handle->startSystemMove();
    }
}

void TabStripView::openFileMenuLater(TabController& tab) {
    if (!host_.showFileMenu)
        return;
    fileMenuTab_ = &tab;
    fileMenuTimer_->start(fileMenuDelay_.value_or(QApplication::doubleClickInterval()));
}

void TabStripView::beginRename(TabController& tab) {
    endRename(true);
    renameField_ = new QLineEdit(this);
    renameField_->setObjectName(QStringLiteral("PeltoTabRename"));
    renameField_->setFont(labelFont());
    renameField_->setFrame(false);
    renameField_->setText(QString::fromStdString(tab.title()));
    followToken(*renameField_, QPalette::Base, DS::Color::field);
    renameField_->setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(labelFont()).height())) + 4);
    renameField_->installEventFilter(this);
    connect(renameField_, &QLineEdit::textChanged, this, [this] { update(); });
    connect(renameField_, &QLineEdit::editingFinished, this, [this] {
        if (renameField_ && !renameCancelled_) {
            endRename(true);
        }
    });
    renaming_ = &tab;
    renameCancelled_ = false;
    renameField_->show();
    renameField_->setFocus(Qt::MouseFocusReason);
    renameField_->selectAll();
    update();
}

bool TabStripView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == renameField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            renameCancelled_ = true;
            endRename(false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            endRename(true);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TabStripView::endRename(bool commit) {
    if (!renameField_) {
        return;
    }
    const std::string text = renameField_->text().toStdString();
    TabController* tab = renaming_;
    QLineEdit* field = renameField_;
    renameField_ = nullptr;
    renaming_ = nullptr;
    field->removeEventFilter(this);
    field->disconnect(this);
    field->hide();
    field->deleteLater();
    update();
    if (!tab || !host_.contains(tab)) {
        return;
    }
    if (commit && host_.setFileName) {
        host_.setFileName(*tab, text);
    }
    if (host_.active() == tab) {
        if (QWidget* focus = tab->focusTarget()) {
            focus->setFocus(Qt::OtherFocusReason);
        }
    }
}

} // namespace pelto
