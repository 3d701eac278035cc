#pragma once

// Scrubbing a numeric field by holding Alt and dragging anywhere over it. The area lies over the
// field's row and takes no clicks while Alt is up, so the text below works as usual; while Alt is held
// over it the pointer shows the left-right resize cursor and a press-and-drag reports horizontal
// distances, always measured from the press. A press that starts in the leading `fineWidth` strip
// (the field's label column) makes the scrub fine.
//
// Reports: (distance, live, fine) on every move once the pointer has moved 2 points, then one
// (distance, commit, fine) at release; a release before that threshold reports nothing. Releasing Alt
// during a drag does not end it.

#include "ui/controls/NumberEdit.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace pelto {

class OptionScrubArea final : public QWidget {
public:
    using Report = std::function<void(double distance, NumberEdit::Phase phase, bool fine)>;
    static constexpr double threshold = 2;

    /// Covers `parent`'s whole rectangle unless placed otherwise with setGeometry.
    explicit OptionScrubArea(QWidget* parent);
    ~OptionScrubArea() override;

    void setEnabledForScrub(bool enabled);
    [[nodiscard]] bool isEnabledForScrub() const { return enabled_; }
    void setFineWidth(double width) { fineWidth_ = width; }
    [[nodiscard]] double fineWidth() const { return fineWidth_; }
    /// Whether the area takes clicks now (Alt held over it, or a press is being tracked).
    [[nodiscard]] bool takesClicks() const { return !testAttribute(Qt::WA_TransparentForMouseEvents); }
    /// Whether the area holds a cursor of its own on the override stack.
    [[nodiscard]] bool holdsCursor() const { return cursorSet_; }

    Report onScrub;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void enter();
    void leave();
    void updateCursor(Qt::KeyboardModifiers modifiers);
    void updateHitTesting(Qt::KeyboardModifiers modifiers);
    void setResizeCursor();
    void dropCursor();
    void report(double distance, NumberEdit::Phase phase);

    bool enabled_ = true;
    double fineWidth_ = 0;
    bool fine_ = false;
    std::optional<double> start_;
    bool scrubbing_ = false;
    bool inside_ = false;
    bool monitoring_ = false;
    bool cursorSet_ = false;
};

} // namespace pelto
