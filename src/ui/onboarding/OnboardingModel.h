#pragma once

// The state and the step logic of the onboarding sheet: the welcome sheet of the first start and the
// one-step sheets that Preferences opens for the profile and for where files live. One model serves
// one showing. The host (the application) makes it, fills what it knows of the storage places,
// installs the answers and shows `OnboardingSheet` over it; the sheet reads the fields, writes what
// the person edits and calls the operations. The model touches no file or window: its only writes
// are the profile's name and the onboarding-done flag, when the sheet is finished or skipped.
//
// E-mail updates need the sharing account: the e-mail step shows only while the host says they are
// offered (`setEmailAvailable`); the sign-up itself leaves through `onSubscribe` and `onUnsubscribe`.

#include "core/model/Geometry.h"
#include "render/image/Bitmap.h"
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
    /// The sharing account as the host last learned it.
    enum class ICloud { checking, signedIn, signedOut, notReady, restricted, notSetUp, unreachable };
    struct AccountTexts {
        std::string title;
        std::string detail;
        std::optional<std::string> action; ///< the offered button, if any
        std::string actionHelp;
    };
    [[nodiscard]] static AccountTexts accountTexts(ICloud state);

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
    /// The picture being edited: a 128 × 128 JPEG, or none ("Remove").
    [[nodiscard]] const std::optional<std::string>& photo() const { return photo_; }
    void setPhoto(std::optional<std::string> photo);
    /// The picture being placed; while set, the crop takes the place of the step and holds the keys.
    [[nodiscard]] const BitmapPtr& cropping() const { return cropping_; }
    [[nodiscard]] double zoom() const { return zoom_; }
    void setZoom(double zoom);
    /// Each axis from -1 to 1; 0 centres the square.
    [[nodiscard]] Point offset() const { return offset_; }
    void setOffset(Point offset);
    /// One line about a picture that could not be read or used.
    [[nodiscard]] const std::optional<std::string>& problem() const { return problem_; }
    void clearProblem();
    /// Starts placing a chosen picture; none (an unreadable file) only says so.
    void startCropping(BitmapPtr image);
    /// The placed square becomes the photo; the crop closes either way.
    void applyCrop();
    /// The crop's Cancel: the picture as it was.
    void cancelCrop();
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
    [[nodiscard]] ICloud icloud() const { return icloud_; }
    void setICloud(ICloud state);

    // ---- E-mail updates
    [[nodiscard]] bool emailAvailable() const { return emailAvailable_; }
    /// Host: whether sign-up can be offered now; at the first start it adds or removes the e-mail step.
    void setEmailAvailable(bool available);
    [[nodiscard]] const std::string& email() const { return email_; }
    void setEmail(const std::string& email);
    [[nodiscard]] bool emailConsent() const { return emailConsent_; }
    void setEmailConsent(bool consent);
    /// Host: a mirror of the subscription service.
    struct Subscription {
        std::optional<std::string> email;
        std::optional<double> since; ///< seconds since 1970
        bool pending = false;
        bool operator==(const Subscription&) const = default;
    };
    [[nodiscard]] const Subscription& subscription() const { return subscription_; }
    void setSubscription(Subscription subscription);
    [[nodiscard]] bool emailSubmitTried() const { return emailSubmitTried_; }
    [[nodiscard]] bool justUnsubscribed() const { return justUnsubscribed_; }
    /// "This doesn't look like an email address." for a typed address of the wrong shape.
    [[nodiscard]] std::optional<std::string> emailProblem() const;
    /// The line under the address field when the box and the address do not agree.
    [[nodiscard]] std::optional<std::string> emailHint() const;

    // ---- Operations
    /// Forward: the next step, or `finish` on the last one; nothing while the step cannot go on.
    void next();
    void back();
    /// Saves the name, hands the storage choice to `onStorage`, marks a first start done, closes.
    void finish();
    /// Closes without applying; a skipped first start is not offered again.
    void dismiss();
    /// Ends the sign-up at once and empties the form; the sheet stays open.
    void unsubscribe();
    /// A profile arrived from the cloud: an untouched name follows it, and a set profile is greeted
    /// as a returning person.
    void profileArrived();

    // ---- Answers the host installs
    std::function<void(FileStorage::Location, bool takeFiles)> onStorage;
    std::function<void(bool finished)> onClose;
    std::function<void(const std::string& address)> onSubscribe;
    std::function<void()> onUnsubscribe;
    /// Every account button: opens the sharing account's settings.
    std::function<void()> openICloudSettings;
    /// "Choose Cloud Folder…" on the storage step.
    std::function<void()> chooseCloudFolder;

Q_SIGNALS:
    void changed();

private:
    /// An untouched name and photo follow the profile's later changes.
    void follow();

    const Mode mode_;
    UserProfile& profile_;
    Step step_;
    std::string name_;
    std::string initialName_;
    std::optional<std::string> photo_;
    std::optional<std::string> initialPhoto_;
    BitmapPtr cropping_;
    double zoom_ = 1.0;
    Point offset_{0, 0};
    std::optional<std::string> problem_;
    FileStorage::Location storage_ = FileStorage::Location::thisMac;
    bool takeFiles_ = true;
    StoragePlaces places_;
    bool returning_ = false;
    ICloud icloud_ = ICloud::checking;
    bool emailAvailable_ = false;
    std::string email_;
    bool emailConsent_ = false;
    Subscription subscription_;
    bool emailSubmitTried_ = false;
    bool justUnsubscribed_ = false;
};

} // namespace pelto
