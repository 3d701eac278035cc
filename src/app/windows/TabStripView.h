#pragma once

// The 40-point bar along the top of the main window: the Home chip, a separator, one tab per open
// document (icon, name, close button or unsaved dot), the "+" button for a new document. It reads the
// host's tab list on every paint and keeps the rectangles it drew for hit testing; it owns no
// document state. A click on the active tab's name opens the file name menu of its document, a double
// click renames the document inline; the empty parts move the window (a double click maximises it).
// At the right end an update button shows what the self-updater has to say, when it has something.
//
// Geometry (points) comes from `measure`, a pure function the tests check against grabs.

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QTimer;

namespace pelto {

class TabController;
class TabWindowHost;

/// Where the strip's parts lie for given label widths.
struct TabStripGeometry {
    struct Tab {
        QRectF rect;
        QRectF close;
        double labelX = 0;
        /// The widest the label may be before it fades: up to 8 points before the close button.
        double labelMaxWidth = 0;
    };
    QRectF home;
    QRectF separator;
    std::vector<Tab> tabs;
    QRectF plus;
    /// The update button; empty when there is none.
    QRectF update;
    /// The widest a tab may be with this many tabs (250 when there are none).
    double largestWidth = 0;
};

class TabStripView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double height = 40;
    static constexpr double chipHeight = 32;
    static constexpr double cornerRadius = 8;
    static constexpr double gap = 4;
    static constexpr double minimumTabWidth = 48;
    static constexpr double maximumTabWidth = 250;
    static constexpr double fadeWidth = 24;
    /// Where the Home chip starts. The platform's own title bar holds the window buttons, so the
    /// strip keeps only a margin, not the room the buttons would need inside it.
    static constexpr double leadingInset = 8;

    TabStripView(TabWindowHost& host, QWidget* parent = nullptr);
    ~TabStripView() override;

    /// What the update button at the right end says; no button without one.
    struct UpdateButton {
        QString text;
        /// Drawn as the window's primary button (an update to install or a restart to take it).
        bool prominent = false;
        QString toolTip;
        bool operator==(const UpdateButton&) const = default;
    };
    void setUpdateButton(std::optional<UpdateButton> button);
    [[nodiscard]] const std::optional<UpdateButton>& updateButton() const { return updateButton_; }
    /// A click on the update button.
    std::function<void()> updateClicked;
    /// The update button of a strip `stripWidth` wide whose text is `textWidth` wide: 24 high, 8
    /// points from the right edge.
    [[nodiscard]] static QRectF updateButtonRect(double stripWidth, double textWidth);

    /// How long a click on the active tab's name waits before the file name menu opens, so a double
    /// click can rename instead (the platform's double-click interval unless set).
    void setFileMenuDelay(int milliseconds) { fileMenuDelay_ = milliseconds; }

    /// The strip's parts for a strip `width` wide whose Home label is `homeLabelWidth` and whose tabs'
    /// natural label widths are `labelWidths`; tabs fit left of `rightLimit`.
    [[nodiscard]] static TabStripGeometry measure(double homeLabelWidth,
                                                  const std::vector<double>& labelWidths, double rightLimit);

    /// The geometry of the last paint.
    [[nodiscard]] const TabStripGeometry& lastGeometry() const { return geometry_; }
    /// The tab being renamed, if a rename runs.
    [[nodiscard]] TabController* renaming() const { return renaming_; }
    [[nodiscard]] QLineEdit* renameField() const { return renameField_; }
    void beginRename(TabController& tab);
    void endRename(bool commit);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void click(QPointF point, int clickCount);
    void openFileMenuLater(TabController& tab);
    [[nodiscard]] TabStripGeometry currentGeometry() const;

    TabWindowHost& host_;
    TabStripGeometry geometry_;
    std::vector<TabController*> drawnTabs_;
    std::optional<QPointF> hover_;
    QLineEdit* renameField_ = nullptr;
    TabController* renaming_ = nullptr;
    bool renameCancelled_ = false;
    std::optional<UpdateButton> updateButton_;
    std::optional<int> fileMenuDelay_;
    QTimer* fileMenuTimer_ = nullptr;
    TabController* fileMenuTab_ = nullptr;
};

} // namespace pelto
