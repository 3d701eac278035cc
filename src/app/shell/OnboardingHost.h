#pragma once

// The application's side of onboarding: it shows the first-start sheet and the sheets Preferences
// opens, answers them (the profile, where files live and the files that go along), and owns the Home
// mover that the Home store's `moveHandler` calls, wired to the window so that open documents settle
// their saves before a move and follow their files after it.

#include "ui/onboarding/OnboardingSheet.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace pelto {

class HomeMove;
class HomeStore;
class SettingsStore;
class StorageSwitch;
class UserProfile;
class WindowShell;

class OnboardingHost final : public QObject {
    Q_OBJECT
public:
    OnboardingHost(SettingsStore& settings, HomeStore& home, WindowShell& shell, QObject* parent = nullptr);
    ~OnboardingHost() override;

    /// Shows the sheet in `mode` over `window`; nothing while one is open.
    void present(OnboardingModel::Mode mode, QWidget& window);
    /// At launch: the welcome sheet, unless onboarding was finished or skipped before.
    void presentAtFirstStart(QWidget& window);
    /// The sheet on show, if any.
    [[nodiscard]] OnboardingSheet* sheet() const { return sheet_; }
    [[nodiscard]] HomeMove& mover() const { return *mover_; }
    /// The storage switch that the sheet's storage step starts.
    [[nodiscard]] StorageSwitch& storageSwitch() const { return *switch_; }
    /// A storage switch runs: no sheet opens and the application does not quit.
    [[nodiscard]] bool moving() const;

private:
    [[nodiscard]] OnboardingModel::StoragePlaces places() const;
    void applyStorage(FileStorage::Location location, bool takeFiles);

    SettingsStore& settings_;
    HomeStore& home_;
    WindowShell& shell_;
    std::unique_ptr<UserProfile> profile_;
    std::unique_ptr<HomeMove> mover_;
    std::unique_ptr<StorageSwitch> switch_;
    std::unique_ptr<OnboardingModel> model_;
    QPointer<OnboardingSheet> sheet_;
};

} // namespace pelto
