#pragma once

// The names and photos of other people (collaborators, share members, senders of invitations), known
// by their cloud user record names. Look-ups answer at once from memory; `want` fetches a person who
// is missing, stale (fetched more than 1800 s ago) or announced in a newer version, at most once per
// 15 s per person, through the loader the cloud profile sync installs. Until one is installed the
// directory serves only what it kept on disk, as on a machine without a cloud account.
//
// The folder holds "people.json" (name, version and fetch date per person) and one photo file per
// person. Files are written in order on the serial queue "pelto.profiles" from copies, so the main
// thread never waits for the disk; the folder is read once, when the directory is made.
//
// Everything but the disk queue runs on the main thread. Times are seconds since 1 January 2001.

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QTimer;

namespace pelto {

class SerialQueue;

class ProfileDirectory final : public QObject {
    Q_OBJECT
public:
    /// One person's profile as the directory keeps it.
    struct Entry {
        std::optional<std::string> name;  // cleaned display name
        std::optional<std::string> photo; // JPEG bytes that pass ProfilePhoto::isValid
        std::int64_t version = 0;         // 0 for a person without a profile
        double fetched = 0;               // when it was fetched
        bool operator==(const Entry&) const = default;
    };

    /// A loader's answer: nothing when the look-up failed (ask again later), an empty entry when the
    /// person has no profile, else the person's entry.
    using Answer = std::optional<std::optional<Entry>>;
    /// Looks `user` up and calls `reply` once, on the main thread; it may do so later.
    using Loader = std::function<void(const std::string& user, std::function<void(Answer)> reply)>;
    /// The current time in seconds since 1 January 2001.
    using Now = std::function<double()>;

    static constexpr double refreshAfter = 1800;
    static constexpr double retryAfter = 15;
    static constexpr std::size_t capacity = 200;
    /// While fetches are still out, their answers are announced together at most this often (seconds).
    static constexpr double announceGap = 0.25;

    /// Loads the folder (nothing when `folder` is empty: the directory then lives in memory only).
    explicit ProfileDirectory(std::optional<std::filesystem::path> folder, Now now = systemNow(),
                              QObject* parent = nullptr);
    ~ProfileDirectory() override;

    /// The data folder plus "Pelto/Profiles"; nothing when there is no data folder.
    [[nodiscard]] static std::optional<std::filesystem::path> defaultFolder();
    [[nodiscard]] static Now systemNow();

    /// The file of `user`'s photo in `folder`: the user's letters, marks, digits, "_" and "-" (at most
    /// 64 of them; "unnamed" when none), a "-", 16 hex digits of the SHA-256 of the whole user name,
    /// and ".jpg". The hash keeps people apart whose names differ only in the characters left out.
    [[nodiscard]] static std::filesystem::path photoURL(const std::filesystem::path& folder,
                                                        const std::string& user);

    [[nodiscard]] const std::map<std::string, Entry>& entries() const { return entries_; }
    [[nodiscard]] std::optional<std::string> name(const std::optional<std::string>& user) const;
    [[nodiscard]] std::optional<std::string> photo(const std::optional<std::string>& user) const;

    /// Makes sure `user`'s profile is known and current; `version` is the profile version announced
    /// for the user, if any. Starts a fetch when needed; the result arrives in `entries`.
    void want(const std::optional<std::string>& user, std::optional<std::int64_t> version);
    /// Records a fetched entry in memory and on disk; a photo that is not valid is dropped.
    void store(const std::string& user, Entry entry);

    void setLoader(Loader loader) { load_ = std::move(loader); }
    [[nodiscard]] bool hasLoader() const { return static_cast<bool>(load_); }
    [[nodiscard]] const std::optional<std::filesystem::path>& folder() const { return folder_; }
    /// Blocks until every file write queued so far is done (tests, quitting).
    void waitForDisk();

Q_SIGNALS:
    /// The entries changed. The answers of fetches that are out together come one by one: they are
    /// announced once the last of them is in, or every `announceGap` while more keep coming, so that
    /// whoever shows the people shows them again once, not once per person.
    void entriesChanged();

private:
    void loadFolder();
    void finishFetch(const std::string& user, const Answer& answer);
    void keep(const std::string& user, Entry entry);
    /// Announces the answers stored so far when no fetch is out, else arranges it for later.
    void announceAnswers();

    std::map<std::string, Entry> entries_;
    Loader load_;
    std::optional<std::filesystem::path> folder_;
    Now now_;
    std::set<std::string> loading_;
    std::map<std::string, double> lastTry_;
    std::unique_ptr<SerialQueue> disk_;
    bool unannounced_ = false;
    QTimer* announceTimer_ = nullptr;
};

} // namespace pelto
