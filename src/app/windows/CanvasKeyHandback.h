#pragma once

// Gives the keyboard back to a document tab's canvas, where the single-key tools and the canvas keys
// live: after Return, Enter or Escape in a text field of the tab's panels (the value is committed or
// dropped, the field keeps its text), and for a key that a focused panel control does not take (a
// button, a list or the inspector after a click on it), which goes on to the canvas at once.
//
//     handback_ = std::make_unique<CanvasKeyHandback>(*canvas_, std::vector<QWidget*>{left, right, bar});

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace pelto {

class CanvasKeyHandback final : public QObject {
public:
    /// Watches key presses inside `panels` (widgets beside the canvas, held weakly) for `canvas`.
    CanvasKeyHandback(QWidget& canvas, const std::vector<QWidget*>& panels);
    ~CanvasKeyHandback() override;

    /// Whether keys typed at `widget` are the document's: it is the canvas itself or lies in one of
    /// the panels beside it. A widget floating over the canvas (a comment thread's card, a name field
    /// on a frame's label) is the canvas's child but keeps its keys.
    [[nodiscard]] bool passesKeysFrom(const QWidget& widget) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool inPanels(const QWidget& widget) const;
    [[nodiscard]] bool isPanel(const QWidget& widget) const;

    QPointer<QWidget> canvas_;
    std::vector<QPointer<QWidget>> panels_;
};

} // namespace pelto
