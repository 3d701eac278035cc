#pragma once

// A custom-drawn control that follows the pointer and acts on a click: a left-button press and its
// release inside the control. Subclasses paint from `isHovering()` and act in `clicked()`.

#include <QWidget>

namespace pelto {

class ClickArea : public QWidget {
public:
    using QWidget::QWidget;

    [[nodiscard]] bool isHovering() const { return hovering_; }

protected:
    /// Whether a press starts a click now; a disabled control takes none, though it still follows
    /// the pointer.
    [[nodiscard]] virtual bool takesClicks() const { return true; }
    /// Runs once the click is complete. It may rebuild or delete the control: it is the last thing the
    /// release does.
    virtual void clicked() = 0;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hovering_ = false;
    bool pressed_ = false;
};

} // namespace pelto
