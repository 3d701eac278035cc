#pragma once

// An overlay bound to a flag of the widget that opens it (its anchor). While the flag is true the
// content shows in a floating overlay next to the anchor; when the overlay closes for any reason (a
// click outside, Esc, the window closing, the anchor leaving its window) the host sets the flag back
// to false on the next turn and says so through `onPresentedChanged`.
//
// It also settles the toggle problem of popover buttons: a press on the anchor of an open overlay
// closes the overlay, and the button's own action, which runs on the release and asks for the overlay
// again, is answered by resetting the flag. The suppression ends 0.15 s after the release, at the next
// press, or after 5 s at the latest (a release outside the application is never seen).
//
//     auto* host = new OverlayHost(overlays, *button, 240, OverlayPlacement::below);
//     host->content = [] { return std::make_unique<ColorList>(); };
//     connect(button, &QPushButton::clicked, [host] { host->setPresented(!host->isPresented()); });
//
// Content reaches its overlay's close through `OverlayChrome::closeOverlay(widget)`. A widget that
// calls `publishColumn` on itself (an inspector column) is the column of overlays opened inside it.

#include "ui/controls/OverlayPlacement.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace pelto {

class OverlayController;
class OverlayManager;

class OverlayHost final : public QObject {
public:
    /// A host for `anchor`: a child object of it, so it goes with the anchor and closes its overlay
    /// then, without writing the flag.
    OverlayHost(OverlayManager& manager, QWidget& anchor, int width, OverlayPlacement placement);
    ~OverlayHost() override;

    /// Seconds after a release on the anchor that a request to present is still refused.
    static constexpr double releaseGrace = 0.15;
    /// The longest a press on the anchor keeps refusing requests.
    static constexpr double suppressionLimit = 5;

    /// Builds the content; asked each time the overlay opens or is updated.
    std::function<std::unique_ptr<QWidget>()> content;
    /// Told each time the host itself changes the flag (always to false).
    std::function<void(bool)> onPresentedChanged;

    /// The opener's flag. Setting it updates the host.
    void setPresented(bool presented);
    [[nodiscard]] bool isPresented() const { return presented_; }
    /// Follows a change of the opener's state: with the flag true, an open overlay gets fresh content
    /// (a focused field in the old content loses its focus, so content that follows the state itself
    /// need not ask), a closed one opens.
    void update();

    /// The overlay shown for this host, while there is one.
    [[nodiscard]] OverlayController* controller() const { return controller_.get(); }
    [[nodiscard]] bool isSuppressing() const { return suppressing_; }

    void suppressUntilRelease();
    void endSuppressing();

    /// Marks `column` as the column around the widgets inside it, for the column placements.
    static void publishColumn(QWidget& column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ReleaseMonitor;

    /// Runs `task` on the manager's clock after `delay`, unless the host or the manager is gone.
    void later(double delay, std::function<void()> task);
    void open();
    void dropController();
    void resetFlagLater();
    [[nodiscard]] std::unique_ptr<QWidget> chromedContent();

    QPointer<OverlayManager> manager_;
    QPointer<QWidget> anchor_;
    int width_;
    OverlayPlacement placement_;
    bool presented_ = false;
    std::unique_ptr<OverlayController> controller_;
    bool suppressing_ = false;
    ReleaseMonitor* releaseMonitor_ = nullptr; // a child object, while suppressing
    std::uint64_t generation_ = 0;
};

} // namespace pelto
