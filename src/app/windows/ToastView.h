#pragma once

// A short message in a pill at the bottom of the canvas: it fades in over 0.12 s, stays 2 s and fades
// out over 0.2 s. Any part of the program asks for one with `ToastView::show(message, editor)`; the
// message travels through `ToastCenter` ("PeltoToast"), and only the tab of that editor presents it.
// A new message replaces the text at once and restarts the 2 s, also during a fade-out. The pill
// never takes the pointer: clicks fall through to the canvas. Times come from the given clock.

#include <QWidget>

#include <string>

namespace pelto {

class Editor;
class EditorClock;

/// Where toasts are posted; tabs listen for their own editor's messages.
class ToastCenter final : public QObject {
    Q_OBJECT
public:
    /// The process's notification centre for toasts, like the default one of the platform.
    [[nodiscard]] static ToastCenter& instance();

Q_SIGNALS:
    /// "PeltoToast": `message` (plain text) concerns `editor`.
    void posted(const pelto::Editor* editor, const QString& message);
};

class ToastView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double fadeIn = 0.12;
    static constexpr double hold = 2.0;
    static constexpr double fadeOut = 0.2;
    static constexpr double pillHeight = 40;
    static constexpr double textInset = 24;

    explicit ToastView(EditorClock& clock, QWidget* parent = nullptr);

    /// Posts `message` for `editor`'s tab; shows nothing itself.
    static void show(const std::string& message, const Editor& editor);
    /// Shows `message` in this view now.
    void present(const QString& message);

    [[nodiscard]] QString text() const { return text_; }
    /// The pill's opacity, 0…1.
    [[nodiscard]] double alpha() const { return alpha_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// Moves the opacity from where it is to `to` over `duration`, then runs `done`.
    void fade(double to, double duration, std::function<void()> done);
    void fadeStep(unsigned ticket);

    EditorClock& clock_;
    QString text_;
    double alpha_ = 0;
    double fadeFrom_ = 0;
    double fadeTo_ = 0;
    double fadeStart_ = 0;
    double fadeDuration_ = 0;
    std::function<void()> fadeDone_;
    unsigned fadeTicket_ = 0;
    unsigned hideTicket_ = 0;
};

} // namespace pelto
