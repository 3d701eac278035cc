#pragma once

// The comment pins of a canvas area. A pin is a speech bubble whose sharp lower-left corner stands on
// the commented point, holding the round face of the thread's author (the initial on their colour,
// or an agent's app icon) and, with replies, their count in a small badge. The open pin wears an
// accent ring, a draft is an accent bubble with no face yet, and a resolved pin is faded with a tick.
//
// A click on a pin asks to open its thread; a drag moves it, and the pin follows the pointer until
// the release reports the new place. The view is transparent to the pointer everywhere but on its
// pins (`hitRegion`), so that a host laid over a canvas passes every other press through.

#include "editor/AgentSetup.h"
#include "ui/foundation/DSColor.h"

#include <QByteArray>
#include <QPointF>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace pelto {

class CommentPinsView final : public QWidget {
public:
    struct Pin {
        QString id;
        /// The commented point, in this view's coordinates: where the bubble's corner stands.
        QPointF at;
        /// The author's initial; empty draws a blank face.
        QString initial;
        /// An agent's thread shows the agent's icon in place of a face.
        std::optional<AgentSetup::Agent> agent;
        /// Messages after the first.
        int replies = 0;
        bool open = false;
        bool draft = false;
        bool resolved = false;
        /// The face's colour; none draws the neutral field colour.
        std::optional<DSColor> color = {};
        std::optional<QByteArray> photo = {};
        bool operator==(const Pin&) const = default;
    };

    /// The bubble's side and the face inside it.
    static constexpr double side = 32;
    static constexpr double face = 24;
    /// How far the pointer travels before a press on a pin becomes a drag.
    static constexpr double dragThreshold = 3;

    explicit CommentPinsView(QWidget* parent = nullptr);

    void setPins(std::vector<Pin> pins);
    [[nodiscard]] const std::vector<Pin>& pins() const { return pins_; }

    /// The bubble of a pin standing at `at` (its lower-left corner).
    [[nodiscard]] static QRectF bubbleRect(QPointF at);
    /// Where the pins take presses: their bubbles and badges.
    [[nodiscard]] QRegion hitRegion() const;
    /// The topmost pin under `point`, by its index.
    [[nodiscard]] std::optional<std::size_t> pinAt(QPointF point) const;

    /// A click on a pin (never on a draft).
    std::function<void(const QString& id)> onOpen;
    /// A pin dropped at a new point, in this view's coordinates.
    std::function<void(const QString& id, QPointF to)> onMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Press {
        QString id;
        QPointF start;
        QPointF pinStart;
        bool dragging = false;
    };
    void paintPin(QPainter& painter, const Pin& pin) const;

    std::vector<Pin> pins_;
    std::optional<Press> press_;
};

} // namespace pelto
