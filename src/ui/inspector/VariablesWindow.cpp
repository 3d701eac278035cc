#include "ui/inspector/VariablesWindow.h"

#include "editor/Editor.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/tokens/VariablesPanel.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace pelto {
namespace {

constexpr int buttonSize = 12;
constexpr int buttonLeft = 14;
constexpr int buttonGap = 6;

/// The variables window of one editor: it takes itself out of the table when it closes.
class ThemeWindow final : public QWidget {
public:
    ThemeWindow(Editor& editor, QWidget* over);
    ~ThemeWindow() override {
        if (qApp)
            qApp->removeEventFilter(this);
    }
    std::function<void()> onClose;

protected:
    // A press anywhere in the window brings it to the front with the keyboard: the keys typed next
    // are its own, not the document window's behind it. A tool window is not activated by a click
    // everywhere (without a window manager, or on desktops that leave tool windows alone).
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && widget->window() == this && !isActiveWindow()) {
                activateWindow();
            }
        return QWidget::eventFilter(watched, event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (auto done = std::exchange(onClose, nullptr)) {
            done();
        }
        QWidget::closeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), DS::Color::panel.resolve(appearanceOf(palette())));
    }
};

VariablesWindow::ContentFactory& factory() {
    static VariablesWindow::ContentFactory f;
    return f;
}

std::map<const Editor*, QPointer<ThemeWindow>>& windows() {
    static std::map<const Editor*, QPointer<ThemeWindow>> table;
    return table;
}

ThemeWindow::ThemeWindow(Editor& editor, QWidget* over) : QWidget(over, Qt::Tool | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("VariablesWindow"));
    qApp->installEventFilter(this);
    setWindowTitle(QStringLiteral("Theme"));
    resize(864, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new WindowTitleBar(QStringLiteral("Theme"), this));
    QWidget* content = factory() ? factory()(editor) : new VariablesPanel(editor);
    content->setParent(this);
    column->addWidget(content, 1);
}

} // namespace

WindowTitleBar::WindowTitleBar(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    setFixedHeight(height);
}

QRect WindowTitleBar::buttonRect(int index) const {
    const int x = buttonLeft + index * (buttonSize + buttonGap);
    const int y = static_cast<int>(std::round(height / 2.0 - buttonSize / 2.0));
    return {x, y, buttonSize, buttonSize};
}

void WindowTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    p.fillRect(rect(), DS::Color::panel.resolve(look));
    p.setFont(DS::Font::bodyMedium().font());
    p.setPen(DS::Color::text.resolve(look));
    p.drawText(rect(), Qt::AlignCenter, title_);
    const QColor colours[3] = {QColor(0xFF, 0x5F, 0x57), QColor(0xFE, 0xBC, 0x2E), QColor(0x28, 0xC8, 0x40)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i]);
        p.drawEllipse(buttonRect(i));
    }
    p.fillRect(QRect(0, height - 1, width(), 1), DS::Color::border.resolve(look));
}

void WindowTitleBar::mousePressEvent(QMouseEvent* event) {
    pressedButton_ = -1;
    for (int i = 0; i < 3; ++i) {
        if (buttonRect(i).adjusted(-3, -3, 3, 3).contains(event->position().toPoint())) {
            pressedButton_ = i;
            return;
        }
    }
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        window()->windowHandle()->startSystemMove();
    }
}

void WindowTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    const int button = std::exchange(pressedButton_, -1);
    if (button < 0 || !buttonRect(button).adjusted(-3, -3, 3, 3).contains(event->position().toPoint())) {
        return;
    }
    QWidget* w = window();
    switch (button) {
    case 0:
        w->close();
        break;
    case 1:
        w->showMinimized();
        break;
    default:
        w->isMaximized() ? w->showNormal() : w->showMaximized();
        break;
    }
}

void WindowTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QWidget* w = window();
        w->isMaximized() ? w->showNormal() : w->showMaximized();
    }
}

namespace VariablesWindow {

void setContentFactory(ContentFactory f) {
    factory() = std::move(f);
}

QWidget* show(Editor& editor, QWidget* over) {
    auto& table = windows();
    if (auto it = table.find(&editor); it != table.end() && it->second) {
        it->second->show();
        it->second->raise();
        it->second->activateWindow();
        return it->second;
    }
    auto* w = new ThemeWindow(editor, over);
    const Editor* key = &editor;
    w->onClose = [key] { windows().erase(key); };
    // An editor that goes closes its window (the tab closes it first in the normal course).
    QObject::connect(&editor, &QObject::destroyed, w, [w] { w->close(); });
    table[key] = w;
    if (QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void close(Editor& editor) {
    auto& table = windows();
    if (auto it = table.find(&editor); it != table.end()) {
        if (QPointer<ThemeWindow> w = it->second) {
            w->close();
        }
        table.erase(&editor);
    }
}

QWidget* window(const Editor& editor) {
    const auto& table = windows();
    const auto it = table.find(&editor);
    return it == table.end() ? nullptr : it->second.data();
}

std::size_t openCount() {
    std::size_t n = 0;
    for (const auto& [editor, w] : windows()) {
        n += w ? 1 : 0;
    }
    return n;
}

} // namespace VariablesWindow
} // namespace pelto
