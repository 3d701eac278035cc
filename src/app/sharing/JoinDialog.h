#pragma once

// The dialog that follows one invitation link (pelto://invite/TOKEN): it redeems the token for this
// account at the invitation service, then says whether the owner still has to let the person in
// (asking again every 3 s), whether access is ready (the file then opens and the dialog closes), or
// whether the invitation was declined, has expired or was withdrawn. One dialog per token; closing
// it early keeps a waiting token among the pending joins, so the file can still open later.
//
// `JoinFlow` is the dialog's state and steps without a window (tests drive it); `JoinDialog` shows it.
// Main thread only; the service and the store are asked on the sharing worker.

#include "ui/controls/AppDialog.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QTimer;

namespace pelto {

class CloudShareController;
class CloudSharing;
class InviteService;
class SettingsStore;

class JoinFlow final : public QObject {
    Q_OBJECT
public:
    static constexpr double pollInterval = 3;

    struct Services {
        CloudSharing& sharing;
        InviteService& invites;
        SettingsStore& settings;
        CloudShareController& controller;
    };

    JoinFlow(std::string token, Services services, QObject* parent = nullptr);
    ~JoinFlow() override;

    /// Redeems the token and follows the answer.
    void run();
    /// One poll: asks the service for the invitation's state unless a question is under way.
    void ask();
    /// Ends the dialog's part: no more polls; work under way goes on without a dialog.
    void close();

    [[nodiscard]] const std::string& token() const { return token_; }
    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] const std::string& message() const { return message_; }
    [[nodiscard]] bool waiting() const { return waiting_; }
    [[nodiscard]] bool isClosed() const { return closed_; }
    [[nodiscard]] bool isPolling() const { return polling_; }

    /// Whether polls run on a real timer (tests call `ask` themselves).
    bool timers = true;
    /// Whether the flow deletes itself once closed and its last request answered (its dialog's).
    bool goesWhenDone = false;

Q_SIGNALS:
    void changed();
    /// The file opened (or the dialog was closed): the window goes.
    void finished();

private:
    struct Answer;
    void show(const Answer& answer);
    void openFile(const Answer& answer);
    void set(std::string title, std::string message, bool waiting);
    void began();
    void ended();
    void goIfDone();

    std::string token_;
    Services services_;
    std::string title_;
    std::string message_;
    bool waiting_ = true;
    bool closed_ = false;
    bool asking_ = false;
    bool polling_ = false;
    int working_ = 0;
    QTimer* poll_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The flow's window: the application's wait dialog (a spinner while there is something to wait for,
/// then the one default button), over the window the person was working in.
class JoinDialog final : public QObject {
    Q_OBJECT
public:
    /// Shows the dialog of `token`, or brings its open one forward (no second request).
    static JoinDialog* show(const std::string& token, JoinFlow::Services services);
    /// The open dialogs by token.
    [[nodiscard]] static const std::map<std::string, QPointer<JoinDialog>>& open();
    /// Closes every open dialog (the sharing that serves them is going).
    static void closeAll();
    ~JoinDialog() override;

    [[nodiscard]] JoinFlow& flow() const { return *flow_; }
    /// The window, while it is there (a window it sits over may take it along when it closes).
    [[nodiscard]] WaitDialog* panel() const { return panel_.data(); }
    /// Closes the window and lets the flow finish without it; the dialog goes at the next turn.
    void close();

private:
    JoinDialog(const std::string& token, JoinFlow::Services services);
    void refresh();
    void present();

    QPointer<JoinFlow> flow_;
    std::string token_;
    std::unique_ptr<WaitDialogModel> model_;
    QPointer<WaitDialog> panel_;
    bool closed_ = false;
};

} // namespace pelto
