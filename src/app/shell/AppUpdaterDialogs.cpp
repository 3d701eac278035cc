#include "app/shell/AppUpdaterDialogs.h"

#include "app/windows/WindowAlert.h"
#include "ui/controls/AppDialog.h"
#include "ui/controls/PlatformAlert.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <algorithm>
#include <vector>

namespace pelto {

AppUpdaterDialogs::AppUpdaterDialogs(std::function<QWidget*()> window, std::function<bool()> quit)
    : window_(std::move(window)), quit_(std::move(quit)) {}

AppUpdaterDialogs::~AppUpdaterDialogs() = default;

UpdaterDialogs::Answer AppUpdaterDialogs::ask(const Question& question) {
    const AppDialog::Result result =
        AppDialog::run({QString::fromStdString(question.title), QString::fromStdString(question.message),
                        QString::fromStdString(question.checkbox), QString::fromStdString(question.primary),
                        QString::fromStdString(question.secondary)},
                       false, window_());
    return {result.primary, result.checked};
}

void AppUpdaterDialogs::alert(const std::string& title, const std::string& text) {
    (void)WindowAlert{title, text, {"OK"}}.run(window_());
}

namespace {

/// A modal alert whose first button is the default and whose second answers Escape; the index of
/// the button pressed. Texts are plain, so release notes cannot format or link anything.
int choose(QWidget* parent, const std::string& title, const std::string& text,
           const std::vector<QString>& buttons) {
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::Information);
    box.setText(QString::fromStdString(title));
    box.setInformativeText(QString::fromStdString(text));
    std::vector<QAbstractButton*> made;
    for (const QString& button : buttons)
        made.push_back(
            box.addButton(button, made.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box.setDefaultButton(qobject_cast<QPushButton*>(made.front()));
    box.setEscapeButton(made.at(1));
    PlatformAlert::dress(box);
    box.exec();
    const auto pressed = std::find(made.begin(), made.end(), box.clickedButton());
    return pressed == made.end() ? 1 : static_cast<int>(pressed - made.begin());
}

} // namespace

UpdaterDialogs::OfferAnswer AppUpdaterDialogs::offer(const std::string& title, const std::string& text,
                                                     bool canSkip) {
    std::vector<QString> buttons = {QStringLiteral("Install Update"), QStringLiteral("Later")};
    if (canSkip)
        buttons.push_back(QStringLiteral("Skip This Version"));
    switch (choose(window_(), title, text, buttons)) {
    case 0:
        return OfferAnswer::install;
    case 2:
        return OfferAnswer::skip;
    default:
        return OfferAnswer::later;
    }
}

bool AppUpdaterDialogs::offerRestart(const std::string& title, const std::string& text) {
    return choose(window_(), title, text, {QStringLiteral("Restart Now"), QStringLiteral("When I Quit")}) ==
           0;
}

void AppUpdaterDialogs::showProgress(std::function<void()> cancel) {
    hideProgress();
    progressModel_ = std::make_unique<WaitDialogModel>(QStringLiteral("Downloading the Update\u2026"),
                                                       QStringLiteral("Pelto checks it once it is here."),
                                                       true, QStringLiteral("Cancel"));
    progress_ = WaitDialog::makePanel(*progressModel_, std::move(cancel), window_());
    progress_->show();
    progress_->raise();
    progress_->activateWindow();
}

bool AppUpdaterDialogs::raiseProgress() {
    if (!progress_)
        return false;
    progress_->raise();
    progress_->activateWindow();
    return true;
}

void AppUpdaterDialogs::hideProgress() {
    if (progress_)
        progress_->hide();
    progress_.reset();
    progressModel_.reset();
}

bool AppUpdaterDialogs::isQuiet() {
    if (QGuiApplication::applicationState() != Qt::ApplicationActive || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget() || QGuiApplication::mouseButtons() != Qt::NoButton)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return !qobject_cast<const QLineEdit*>(focus) && !qobject_cast<const QTextEdit*>(focus) &&
           !qobject_cast<const QPlainTextEdit*>(focus) && !qobject_cast<const QAbstractSpinBox*>(focus);
}

bool AppUpdaterDialogs::terminate() {
    return quit_ && quit_();
}

void writeUpdateQuestionSnapshots(const std::string& path, const std::string& appName) {
    const UpdaterDialogs::Question question = Updater::permissionQuestion(appName);
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        // The kit resolves its colours from the window colour of the palette a panel is made with.
        QPalette palette = original;
        palette.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xff, 0xff, 0xff));
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        QApplication::setPalette(palette);
        const std::unique_ptr<AppDialog> panel = AppDialog::makePanel(
            {QString::fromStdString(question.title), QString::fromStdString(question.message),
             QString::fromStdString(question.checkbox), QString::fromStdString(question.primary),
             QString::fromStdString(question.secondary)},
            false, {}, {}, {});
        panel->adjustSize();
        const QImage image = panel->grab().toImage();
        if (!image.isNull())
            (void)image.save(QString::fromStdString(path + (dark ? "-dark.png" : "-light.png")), "PNG");
    }
    QApplication::setPalette(original);
}

} // namespace pelto
