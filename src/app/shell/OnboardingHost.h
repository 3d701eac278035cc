#pragma once

// The application's side of onboarding: it shows the first-start sheet and the sheets Preferences
// opens, answers them (the profile, where files live and the files that go along), and owns the Home
// mover that the Home store's `moveHandler` calls, wired to the window so that open documents settle
// their saves before a move and follow their files after it.

#include "ui/onboarding/OnboardingSheet.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace pelto {

class CloudProjectStore;
class EditorClock;
class HomeMove;
class OnboardingAccount;
class HomeStore;
class SettingsStore;
class StorageSwitch;
class UserProfile;
class WindowShell;

class OnboardingHost final : public QObject {
    Q_OBJECT
public:
    /// `clock` runs the account re-check (the system clock when none is given); `profile` is the
    /// application's own (one of the host's, photo in memory, when none is given); `fileWork` runs the
    /// file work of the storage switch and of Home moves off the main thread (the shared pool when
    /// empty).
    OnboardingHost(SettingsStore& settings, HomeStore& home, WindowShell& shell,
                   std::shared_ptr<EditorClock> clock = nullptr, UserProfile* profile = nullptr,
                   std::function<void(std::function<void()>)> fileWork = {}, QObject* parent = nullptr);
    ~OnboardingHost() override;

    /// Shows the sheet in `mode` over `window`. A sheet already open comes to the front instead; while
    /// files move an alert says to wait. Over a window that waits in the background (minimised, or not
    /// shown yet: a start with "--background") the sheet waits with it, neither shown nor brought
    /// forward, and comes up when the person brings the window up. Home moves asked for while files move get
    /// the same answer: the switch listed its items once, and a file moved under it would be half carried.
    void present(OnboardingModel::Mode mode, QWidget& window);
    /// At launch: the welcome sheet, unless onboarding was finished or skipped before.
    void presentAtFirstStart(QWidget& window);
    /// At launch: the Home banner offering e-mail updates, once, when it is due.
    void offerEmailUpdatesOnce(QWidget& window);
    /// The sheet on show, if any.
    [[nodiscard]] OnboardingSheet* sheet() const { return sheet_; }
    [[nodiscard]] HomeMove& mover() const { return *mover_; }
    /// The storage switch that the sheet's storage step starts.
    [[nodiscard]] StorageSwitch& storageSwitch() const { return *switch_; }
    /// A storage switch or a Home move runs: no sheet opens and the application does not quit.
    [[nodiscard]] bool moving() const;
    /// The sharing account and e-mail side of the sheets; the application hands it the cloud services.
    [[nodiscard]] OnboardingAccount& account() const { return *account_; }
    /// The application's map of shared files, read on the main thread whenever an item goes into the
    /// cloud folder (by a switch or a Home move): documents others shared keep their item here, the
    /// person's own carry their project link. Without one (before sharing starts, one-shot modes)
    /// every item goes.
    void useProjects(std::function<const CloudProjectStore*()> projects);

    /// Where the storage step starts: the chosen place; without one, this computer when it holds
    /// files or Home was used before, else the cloud folder when it can be chosen.
    [[nodiscard]] static FileStorage::Location preselect(std::optional<FileStorage::Location> chosen,
                                                         bool localHasItems, bool homeUsedBefore,
                                                         bool cloudAvailable);
    /// Whether a cloud folder that just became available is chosen for the person: only before any
    /// choice, with nothing on this computer, and not under the eyes of someone on the storage step.
    [[nodiscard]] static bool preselectCloudNow(bool wasAvailable, bool isAvailable,
                                                std::optional<FileStorage::Location> chosen,
                                                bool onStorageStep, bool localHasItems);

Q_SIGNALS:
    /// The sheet on show closed, finished or dismissed.
    void sheetClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Shows, raises and activates the sheet, or leaves it waiting for its window to come up.
    void bringSheetForward();
    [[nodiscard]] OnboardingModel::StoragePlaces places() const;
    void applyStorage(FileStorage::Location location, bool takeFiles);
    /// Re-reads where files can live into the sheet's model.
    void updatePlaces(OnboardingModel& model);

    SettingsStore& settings_;
    HomeStore& home_;
    WindowShell& shell_;
    std::unique_ptr<UserProfile> ownedProfile_;
    UserProfile* profile_ = nullptr;
    std::unique_ptr<HomeMove> mover_;
    std::unique_ptr<StorageSwitch> switch_;
    std::unique_ptr<OnboardingAccount> account_;
    std::unique_ptr<OnboardingModel> model_;
    std::function<const CloudProjectStore*()> projects_;
    QPointer<OnboardingSheet> sheet_;
    /// The window the sheet waits for, while it is in the background.
    QPointer<QWidget> waitingFor_;
};

} // namespace pelto
