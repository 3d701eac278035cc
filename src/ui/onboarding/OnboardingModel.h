#pragma once

// The state and the step logic of the onboarding sheet: the welcome sheet of the first start and the
// one-step sheets that Preferences opens for the profile and for where files live. One model serves
// one showing. The host (the application) makes it, fills what it knows of the storage places,
// installs the answers and shows `OnboardingSheet` over it; the sheet reads the fields, writes what
// the person edits and calls the operations. The model touches no file or window: its only writes
// are the profile's name and the onboarding-done flag, when the sheet is finished or skipped.
//
// E-mail updates need the cloud account: until it offers them, no sheet has an e-mail step.

#include "services/StorageLocation.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class UserProfile;

class OnboardingModel final : public QObject {
    Q_OBJECT
public:
    enum class Mode { firstStart, profile, storage, email };
    enum class Step { welcome = 0, profile = 1, storage = 2, email = 3 };

    OnboardingModel(Mode mode, UserProfile& profile, QObject* parent = nullptr);

    [[nodiscard]] Mode mode() const { return mode_; }
    [[nodiscard]] Step step() const { return step_; }
    [[nodiscard]] std::vector<Step> steps() const;
    /// On the last step, or on one not in `steps`.
    [[nodiscard]] bool isLast() const;
    [[nodiscard]] bool canContinue() const;
    /// "Welcome back, " and the first word of the name for a returning person.
    [[nodiscard]] std::string greeting() const;
    /// How many items would go along to the chosen place; 0 when it is where files live now.
    [[nodiscard]] int filesComing() const;
    [[nodiscard]] UserProfile& profile() const { return profile_; }

    // ---- Edited by the sheet (each setter announces `changed`)
    [[nodiscard]] const std::string& name() const { return name_; }
    void setName(const std::string& name);
    [[nodiscard]] FileStorage::Location storage() const { return storage_; }
    void setStorage(FileStorage::Location storage);
    [[nodiscard]] bool takeFiles() const { return takeFiles_; }
    void setTakeFiles(bool take);

    // ---- Filled by the host
    struct StoragePlaces {
        FileStorage::Location current = FileStorage::Location::thisMac;
        bool cloudAvailable = false;
        std::optional<std::string> cloudNote;
        bool documentsInCloud = false;
        bool counting = false;
        std::map<FileStorage::Location, int> filesToTake;
    };
    [[nodiscard]] const StoragePlaces& places() const { return places_; }
    void setPlaces(StoragePlaces places);
    [[nodiscard]] bool returning() const { return returning_; }
    void setReturning(bool returning);
    [[nodiscard]] bool emailAvailable() const { return emailAvailable_; }

    // ---- Operations
    /// Forward: the next step, or `finish` on the last one; nothing while the step cannot go on.
    void next();
    void back();
    /// Saves the name, hands the storage choice to `onStorage`, marks a first start done, closes.
    void finish();
    /// Closes without applying; a skipped first start is not offered again.
    void dismiss();

    // ---- Answers the host installs
    std::function<void(FileStorage::Location, bool takeFiles)> onStorage;
    std::function<void(bool finished)> onClose;
    /// "Choose Cloud Folder…" on the storage step.
    std::function<void()> chooseCloudFolder;

Q_SIGNALS:
    void changed();

private:
    const Mode mode_;
    UserProfile& profile_;
    Step step_;
    std::string name_;
    std::string initialName_;
    FileStorage::Location storage_ = FileStorage::Location::thisMac;
    bool takeFiles_ = true;
    StoragePlaces places_;
    bool returning_ = false;
    bool emailAvailable_ = false;
};

} // namespace pelto
