#pragma once

// The application's own alert and its long-running-step dialog, both in the application's design: the
// application icon, a title, a message, and buttons of the panels' own style.
//
// AppDialog::run shows the alert modally and answers which button ended it and how its checkbox was
// left: Return means the primary button; Escape, and closing the window through the window manager,
// the secondary one. makePanel builds the same dialog without running it.
//
// WaitDialog shows a WaitDialogModel that its owner keeps and changes: while `waiting` a spinner and a
// cancel button (Escape), otherwise a default button (Return and Escape). It never closes itself and
// follows its content's size as the texts change.

#include <QDialog>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace pelto {

class PushButton;
class SmallCheckbox;

class AppDialog final : public QDialog {
public:
    static constexpr int panelWidth = 448;
    static constexpr int padding = 24;
    static constexpr int iconSide = 64;
    /// 448 − 2 × 24 − 64 − 16.
    static constexpr int textWidth = 320;

    struct Texts {
        QString title;
        QString message;
        /// The checkbox's label; none shows no checkbox.
        std::optional<QString> checkbox = {};
        QString primary = {};
        QString secondary = {};
    };
    struct Result {
        bool primary = false;
        bool checked = false;
        friend bool operator==(const Result&, const Result&) = default;
    };

    /// Runs the dialog modally until a button (or Escape, Return or a window-manager close) ends it.
    static Result run(const Texts& texts, bool checked, QWidget* parent = nullptr);
    /// The dialog, not shown: `onCheck` hears every checkbox change; what the buttons do to the dialog
    /// is the caller's business.
    static std::unique_ptr<AppDialog> makePanel(const Texts& texts, bool checked,
                                                std::function<void(bool)> onCheck,
                                                std::function<void()> onPrimary,
                                                std::function<void()> onSecondary, QWidget* parent = nullptr);

    [[nodiscard]] SmallCheckbox* checkbox() const { return checkbox_; }
    [[nodiscard]] QLabel& messageLabel() const { return *message_; }
    [[nodiscard]] PushButton& primaryButton() const { return *primary_; }
    [[nodiscard]] PushButton& secondaryButton() const { return *secondary_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    AppDialog(const Texts& texts, bool checked, QWidget* parent);

    std::function<void(bool)> onCheck_;
    std::function<void()> onPrimary_;
    std::function<void()> onSecondary_;
    bool checked_;
    SmallCheckbox* checkbox_ = nullptr;
    QLabel* message_;
    PushButton* primary_;
    PushButton* secondary_;
    QPoint dragOffset_;
};

class WaitDialogModel final : public QObject {
    Q_OBJECT
public:
    WaitDialogModel(QString title, QString message, bool waiting, QString button);

    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] const QString& message() const { return message_; }
    [[nodiscard]] bool waiting() const { return waiting_; }
    [[nodiscard]] const QString& button() const { return button_; }
    void setTitle(QString title);
    void setMessage(QString message);
    void setWaiting(bool waiting);
    void setButton(QString button);

Q_SIGNALS:
    void changed();

private:
    QString title_;
    QString message_;
    bool waiting_;
    QString button_;
};

class WaitDialog final : public QDialog {
public:
    /// The dialog of `model`, not yet shown; `onButton` runs once per press (or Escape, or Return when
    /// not waiting).
    static std::unique_ptr<WaitDialog> makePanel(WaitDialogModel& model, std::function<void()> onButton,
                                                 QWidget* parent = nullptr);

    [[nodiscard]] bool showsSpinner() const;
    /// The visible button: the cancel button while waiting, the default button otherwise.
    [[nodiscard]] PushButton& button() const;
    [[nodiscard]] QLabel& messageLabel() const { return *message_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    WaitDialog(WaitDialogModel& model, std::function<void()> onButton, QWidget* parent);
    void refresh();
    void press();

    WaitDialogModel& model_;
    std::function<void()> onButton_;
    QWidget* spinner_;
    QLabel* title_;
    QLabel* message_;
    PushButton* primary_;
    PushButton* secondary_;
};

} // namespace pelto
