#pragma once

// The local user's own profile: the name and small square photo collaborators see beside the user's
// cursor, comments, share rows and invitations, and a version that lets the cloud profile sync tell
// whether this machine's copy or the cloud's is newer. Own edits raise the version to at least the
// current time in milliseconds; a profile adopted from the cloud brings its own version.
//
// Kept in the settings ("PeltoProfileName", "PeltoProfileVersion", "PeltoProfileICloudName",
// "PeltoOnboardingDone") and, for the photo, in "photo.jpg" in the profile folder. Failed writes are
// ignored: the profile in memory stays as set. Main thread only; every set is announced on the
// property's signal.

#include "services/ProfileDirectory.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pelto {

class SettingsStore;

class UserProfile final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t maxNameLength = 64;
    /// Posted to ask the application to bring its window forward and open the profile editor.
    static constexpr std::string_view editRequest = "PeltoEditProfile";

    /// The current time in milliseconds since 1970.
    using NowMilliseconds = std::function<std::int64_t()>;

    /// Loads the profile from `settings` and, when set, the photo file in `directory`; without a
    /// directory the photo lives in memory only.
    UserProfile(SettingsStore& settings, std::optional<std::filesystem::path> directory,
                NowMilliseconds now = systemNow(), QObject* parent = nullptr);

    /// The data folder plus "Pelto/Profile"; nothing when there is no data folder.
    [[nodiscard]] static std::optional<std::filesystem::path> defaultDirectory();
    [[nodiscard]] static NowMilliseconds systemNow();

    /// White space and newlines trimmed from both ends, then at most 64 user-perceived characters;
    /// nothing when nothing is left. Every name that enters a profile goes through it.
    [[nodiscard]] static std::optional<std::string> clean(std::string_view name);
    /// The first character of `name` that shows, upper-cased (`unicode::shownInitial`); "?" for a name
    /// of which nothing shows.
    [[nodiscard]] static std::string initial(std::string_view name);
    /// The account's full name with spaces and tabs trimmed, or its login name when that is blank.
    [[nodiscard]] static std::string macUserName();

    [[nodiscard]] const std::optional<std::string>& customName() const { return customName_; }
    [[nodiscard]] const std::optional<std::string>& photo() const { return photo_; }
    [[nodiscard]] std::int64_t version() const { return version_; }
    [[nodiscard]] const std::optional<std::string>& iCloudName() const { return iCloudName_; }
    [[nodiscard]] const std::optional<std::string>& user() const { return user_; }
    void setUser(std::optional<std::string> user);

    /// The name shown to collaborators: the custom name, else the cloud account's, else the login's.
    [[nodiscard]] std::string name() const;
    /// The placeholder of the name field: the cloud account's name, else the login's.
    [[nodiscard]] std::string fallbackName() const;
    [[nodiscard]] std::string initial() const { return initial(name()); }
    [[nodiscard]] bool isSet() const { return customName_ || photo_; }
    [[nodiscard]] bool onboardingDone() const;
    void setOnboardingDone(bool done);

    /// The user's own edit. False, and nothing written, when the cleaned name and the photo bytes are
    /// what the profile holds; else stores them and raises the version.
    bool update(std::string_view name, const std::optional<std::string>& photo);
    /// Takes a profile received from the cloud, version included, even when that version is lower.
    void adopt(const std::optional<std::string>& name, const std::optional<std::string>& photo,
               std::int64_t version);
    /// Remembers the cloud account's name as the fallback display name; never forgets it.
    void noteICloudName(const std::optional<std::string>& name);

    struct Adopt {
        ProfileDirectory::Entry entry;
        bool operator==(const Adopt&) const = default;
    };
    struct Merge {
        std::optional<std::string> name;
        std::optional<std::string> photo;
        bool operator==(const Merge&) const = default;
    };
    struct Upload {
        bool operator==(const Upload&) const = default;
    };
    using Reconcile = std::variant<Adopt, Merge, Upload>;
    /// Whether this is the first comparison with the signed-in account's record on this machine.
    enum class Contact { first, again };
    /// Which of this profile and the cloud record of the same user stands; changes nothing.
    [[nodiscard]] Reconcile reconcile(const std::optional<ProfileDirectory::Entry>& entry,
                                      Contact contact) const;

Q_SIGNALS:
    void customNameSet();
    void photoSet();
    void versionSet();
    void iCloudNameSet();
    void userSet();

private:
    void setCustomName(std::optional<std::string> name);
    void setPhoto(std::optional<std::string> photo);
    void setVersion(std::int64_t version);

    SettingsStore& settings_;
    std::optional<std::filesystem::path> directory_;
    NowMilliseconds now_;
    std::optional<std::string> customName_;
    std::optional<std::string> photo_;
    std::int64_t version_ = 0;
    std::optional<std::string> iCloudName_;
    std::optional<std::string> user_;
};

/// "PeltoEditProfile": the process's one place where a view asks the application to bring its window
/// forward and open the profile editor (the Home profile row, the inspector's own avatar, the empty
/// notifications panel). Posting carries nothing; whoever owns the editor listens.
class ProfileEditRequests final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static ProfileEditRequests& instance();
    static void post() { Q_EMIT instance().requested(); }

Q_SIGNALS:
    void requested();
};

} // namespace pelto
