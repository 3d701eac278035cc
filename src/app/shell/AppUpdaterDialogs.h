#pragma once

// The updater's questions, offers and progress window in the application: the application's own
// dialog for the permission question, window alerts for the rest, and a wait dialog while a release
// downloads.

#include "app/shell/Updater.h"

#include <functional>
#include <memory>

class QWidget;

namespace pelto {

class WaitDialog;
class WaitDialogModel;

class AppUpdaterDialogs final : public UpdaterDialogs {
public:
    /// `window` is the main window when there is one (dialogs are centred over it); `quit` asks the
    /// application to quit and answers whether it goes on to.
    AppUpdaterDialogs(std::function<QWidget*()> window, std::function<bool()> quit);
    ~AppUpdaterDialogs() override;

    Answer ask(const Question& question) override;
    void alert(const std::string& title, const std::string& text) override;
    OfferAnswer offer(const std::string& title, const std::string& text, bool canSkip) override;
    bool offerRestart(const std::string& title, const std::string& text) override;
    void showProgress(std::function<void()> cancel) override;
    bool raiseProgress() override;
    void hideProgress() override;
    bool isQuiet() override;
    bool terminate() override;

private:
    std::function<QWidget*()> window_;
    std::function<bool()> quit_;
    std::unique_ptr<WaitDialogModel> progressModel_;
    std::unique_ptr<WaitDialog> progress_;
};

/// Draws the updater's first-run question in the light and the dark appearance into "<path>-light.png"
/// and "<path>-dark.png" (the "--update-dialog-snapshot" switch); write errors are ignored.
void writeUpdateQuestionSnapshots(const std::string& path, const std::string& appName);

} // namespace pelto
