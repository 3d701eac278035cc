#pragma once

// The custom-drawn strips of Home: the top bar (Back, Forward, the breadcrumb trail, Create) and the
// header (the Recents tabs or the place's title with its folder menu; the filter and sort pills and
// the view-mode buttons). Each draws its controls and keeps their rectangles as hot spots, so a click,
// a hover and a tooltip find the control under the pointer.

#include "ui/home/HomeMenu.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class HomeStore;
struct DSColor;

class HomeHotspots : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    struct Spot {
        QRectF rect;
        QString label;
        QString help;
        bool enabled = true;
        std::function<void(const QRectF&)> action;
    };
    /// The hot spots of the last layout, in drawing order.
    [[nodiscard]] const std::vector<Spot>& spots();
    /// The hot spot labelled or helped `text`, if drawn.
    [[nodiscard]] std::optional<QRectF> spotRect(const QString& text);
    /// Where this view's menus open.
    [[nodiscard]] HomeMenu::Presenter& menus() { return menus_; }

protected:
    /// Lays the controls out into `spots_` and draws them when `painter` is given.
    virtual void build(QPainter* painter) = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

    /// Draws an icon button of 24 × 24 points and adds its spot.
    void iconButton(QPainter* p, const QRectF& rect, const char* symbol, bool selected, bool enabled,
                    const QString& help, std::function<void()> action);
    /// Draws an outlined pill with a chevron; returns its width.
    double pill(QPainter* p, double right, double centreY, const QString& title,
                std::function<void(const QRectF&)> open);
    [[nodiscard]] bool isHovered(const QRectF& rect) const;
    [[nodiscard]] QColor tone(const DSColor& color) const;

    std::vector<Spot> spots_;
    std::optional<QPointF> pointer_;
    HomeMenu::Presenter menus_;
};

class HomeTopBar final : public HomeHotspots {
    Q_OBJECT
public:
    explicit HomeTopBar(HomeStore& store, QWidget* parent = nullptr);

protected:
    void build(QPainter* painter) override;

private:
    HomeStore& store_;
};

class HomeHeader final : public HomeHotspots {
    Q_OBJECT
public:
    explicit HomeHeader(HomeStore& store, QWidget* parent = nullptr);
    /// The height for the shown place: 44 for Recents, 64 elsewhere.
    [[nodiscard]] int wantedHeight() const;
    /// The entries of the folder menu of the header's folder, and of the two pills (tests).
    /// Opens the folder menu of `path` under `below` (the folder-menu button when not given).
    [[nodiscard]] std::vector<std::string> folderMenu(const std::string& path,
                                                      std::optional<QRectF> below = std::nullopt);
    [[nodiscard]] std::vector<std::string> sortMenu();
    /// The width of a pill titled `title`.
    [[nodiscard]] static double pillWidth(const QString& title);
    /// Where the controls at the right begin.
    [[nodiscard]] double controlsLeft() const;
    /// Opens menus here instead of on screen (tests); none: on screen.
    std::function<void(const std::vector<std::string>& described)> menuShown;

protected:
    void build(QPainter* painter) override;

private:
    void showMenu(const HomeMenu::Entries& entries, const QRectF& below);
    HomeStore& store_;
};

} // namespace pelto
