#pragma once

// The local bookkeeping that ties a document file to its shared project: the project's name
// (`CloudProjectRef`), the map from files to projects kept in the settings (`CloudProjectStore`),
// and the "cloud.json" entry an owner's file carries (`CloudProjectFile`). Nothing here touches the
// network.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

class SettingsStore;

struct CloudProjectRef {
    std::string zoneName;
    std::string ownerName;
    bool isOwner = false;
    std::string title;

    /// A new project of this user: "project-" and a fresh lower-case UUID.
    [[nodiscard]] static CloudProjectRef newOwned(const std::string& title);
    /// Same zone name and owner name; ownership and title play no part.
    [[nodiscard]] bool sameZone(const CloudProjectRef& other) const {
        return zoneName == other.zoneName && ownerName == other.ownerName;
    }
    bool operator==(const CloudProjectRef&) const = default;
};

/// The JSON object of a ref: "zoneName", "ownerName", "isOwner", "title"; nothing for a text that lacks
/// one of them or has one of the wrong type.
[[nodiscard]] std::string encodeCloudProjectRef(const CloudProjectRef& ref);
[[nodiscard]] std::optional<CloudProjectRef> decodeCloudProjectRef(std::string_view json);

/// What this computer knows of the identity a shared file carries (`CloudProjectFile::identity`): the
/// one of its last save as its project's file, and those of saves under way, in the order they began.
/// A save's identity is expected before its write and settled once the write's outcome is known: a
/// failed write leaves the file with the identity it had, and a write whose outcome never came back
/// (the window gone, the program killed in between) may have given it either, so a file carrying
/// either is the file itself. The writes of one file land in the order they began or fail (each checks
/// the file is still the one it read, or runs on the main thread in turn), so a save that landed
/// settles every one begun before it.
struct FileIdentity {
    enum class Match {
        unknown, ///< no save's identity is known (a file saved before identities were written)
        same,    ///< the identity of its last save, or of one under way
        other,   ///< another file's, or an older save's
    };

    std::string saved;
    std::vector<std::string> pending;

    [[nodiscard]] Match match(const std::string& carried) const;
    void expect(const std::string& identity) { pending.push_back(identity); }
    /// The save that gave the file `identity` ended; false when that save is not under way (an
    /// opening or a later save settled it already).
    bool settle(const std::string& identity, bool written);
    /// Records that the file carries `identity` now: its last save's, with no save under way.
    void setCarried(const std::string& identity) {
        saved = identity;
        pending.clear();
    }
    bool operator==(const FileIdentity&) const = default;
};

/// The map from standardised file paths to project refs under "PeltoCloudProjects". Each entry may also
/// hold the identity its file was last saved with ("fileIdentity") and those of saves under way
/// ("pendingFileIdentities"): a file found at its place or elsewhere is the project's own file only when
/// it carries one of them.
class CloudProjectStore {
public:
    /// `dataHome` is where the local copies of joined projects go ("Pelto/Shared" inside it).
    CloudProjectStore(SettingsStore& settings, std::filesystem::path dataHome);

    /// Every readable entry; an unreadable entry is left out, never the whole map.
    [[nodiscard]] std::vector<std::pair<std::string, CloudProjectRef>> all() const;
    [[nodiscard]] std::optional<CloudProjectRef> ref(const std::filesystem::path& file) const;
    [[nodiscard]] std::optional<std::filesystem::path> url(const CloudProjectRef& ref) const;
    [[nodiscard]] std::optional<std::filesystem::path> existingFile(const CloudProjectRef& ref) const;
    [[nodiscard]] std::optional<std::pair<std::filesystem::path, CloudProjectRef>>
    project(const std::string& zoneName) const;
    [[nodiscard]] std::vector<std::pair<std::filesystem::path, CloudProjectRef>>
    sharedFiles(const std::filesystem::path& folder) const;
    /// Stores `ref` for `file`, with the identity `file` carries, if known.
    void remember(const CloudProjectRef& ref, const std::filesystem::path& file,
                  const std::string& identity = {});
    void remember(const CloudProjectRef& ref, const std::filesystem::path& file, const FileIdentity& identity);
    void forget(const std::filesystem::path& file);
    /// The file at `from` now lives at `to`: its project and identity go with it (replacing one stored
    /// for `to`). False when nothing is stored for `from`.
    bool move(const std::filesystem::path& from, const std::filesystem::path& to);
    /// The identity the stored file at `file` was last written with; empty when none is known.
    [[nodiscard]] std::string identity(const std::filesystem::path& file) const;
    /// Whether a file carrying `carried` is the stored file at `file` by its identity.
    [[nodiscard]] FileIdentity::Match recognise(const std::filesystem::path& file,
                                                const std::string& carried) const;
    /// Records that the stored file at `file` now carries `identity`, whatever saves were under way;
    /// nothing when `file` is not stored.
    void setIdentity(const std::filesystem::path& file, const std::string& identity);
    /// A save is about to give the stored file at `file` the identity `identity`; durable when it
    /// returns (before the write), nothing when `file` is not stored.
    void expectIdentity(const std::filesystem::path& file, const std::string& identity);
    /// The save that was to give a stored file `identity` ended, `written` or not; found by the identity,
    /// wherever the file moved meanwhile.
    void settleIdentity(const std::string& identity, bool written);
    /// A stored file of `ref`'s zone that no longer exists, while no stored file of that zone does:
    /// the zone's one file was moved or renamed while this program was not looking.
    [[nodiscard]] std::optional<std::pair<std::filesystem::path, CloudProjectRef>>
    movedAway(const CloudProjectRef& ref) const;
    /// Where a joined project's local copy is kept; makes the folder. Throws std::filesystem errors.
    [[nodiscard]] std::filesystem::path localFile(const CloudProjectRef& ref) const;

    // What this program sent to a project's zone that its file may not hold yet. A batch that reached
    // the store before the program ended without saving is in the zone but not in the file, and the
    // file's own clock would name the next batch exactly like it: the mark, made durable before the
    // first such batch goes and taken off once the file is saved, says that the old client number
    // must not send again.

    //
    // A save that finds batches the store has not confirmed yet leaves the mark, since a file older
    // than that save would name its next batches like them, but bounds it: `bound` says what a file
    // must hold (its clock and id counters) to hold everything sent, so that the file itself, opened
    // again, goes on under its number rather than binding another one in the store at each start.

    /// Marks `ref` as having sent work its file may lack, whatever file; durable when it returns.
    /// Throws std::filesystem errors.
    void markUnsavedSends(const CloudProjectRef& ref) const;
    /// Marks `ref` as having sent nothing that a file holding `bound` lacks; durable when it returns.
    /// Throws std::filesystem errors.
    void boundUnsavedSends(const CloudProjectRef& ref, const std::string& bound) const;
    [[nodiscard]] bool hasUnsavedSends(const CloudProjectRef& ref) const;
    /// The bound of the mark; empty for a mark without one (or none).
    [[nodiscard]] std::string unsavedSendsBound(const CloudProjectRef& ref) const;
    void clearUnsavedSends(const CloudProjectRef& ref) const;

    // How this program moved a project's unconfirmed batches to another client number (the store held
    // other batches under their names) while its file was not saved since: the file still holds the
    // old stamps and ids, and the next run sends its kept batches, and names its layers, as they were
    // moved, never moving them a second time. Kept as the move's text until the file is saved.

    /// Keeps `move` for `ref`; durable when it returns. Throws std::filesystem errors.
    void rememberMove(const CloudProjectRef& ref, const std::string& move) const;
    /// The move kept for `ref`; empty when none is.
    [[nodiscard]] std::string rememberedMove(const CloudProjectRef& ref) const;
    void forgetMove(const CloudProjectRef& ref) const;

    /// A project title as a file name: no "/", NUL or control characters, no leading dot, at most
    /// `maxBytes` bytes of whole UTF-8 characters.
    [[nodiscard]] static std::string safeFileName(const std::string& title, std::size_t maxBytes);
    /// "." and ".." segments removed, symbolic links left as they are.
    [[nodiscard]] static std::string standardised(const std::filesystem::path& file);

private:
    struct Entry {
        std::string path;
        CloudProjectRef ref;
        FileIdentity identity;
    };
    [[nodiscard]] std::vector<Entry> entries() const;
    /// The entry stored for `file`, if any.
    [[nodiscard]] std::optional<Entry> entryAt(const std::filesystem::path& file) const;
    void write(const std::vector<Entry>& entries);
    /// Applies `change` to the identity of the stored file at `file`, writing the map when it changed.
    void changeIdentity(const std::filesystem::path& file, const std::function<void(FileIdentity&)>& change);
    [[nodiscard]] std::filesystem::path unsavedSendsFile(const CloudProjectRef& ref) const;
    [[nodiscard]] std::filesystem::path movedFile(const CloudProjectRef& ref) const;

    SettingsStore& settings_;
    std::filesystem::path dataHome_;
    // The map as last decoded, and the stored text it came from: a long move asks for it at every
    // item, and decoding a large map each time was most of the move's main-thread work.
    mutable std::optional<std::string> decodedFrom_;
    mutable std::vector<Entry> decoded_;
};

namespace CloudProjectFile {

inline constexpr const char* entryName = "cloud.json";
/// The entry a member's file carries: the project someone else shared, so that the file is known
/// again after it moved while this program was not looking. Never read as a project of the file's
/// own: it only finds a project this computer already remembers.
inline constexpr const char* joinedEntryName = "joined.json";

enum class Availability { available, missing, unknown };

/// ("cloud.json", entry) when the file's stored ref is owned; empty otherwise.
[[nodiscard]] std::vector<std::pair<std::string, std::string>>
extras(const CloudProjectStore& store, const std::optional<std::filesystem::path>& file);
/// The "cloud.json" entry of an owned project, carrying `identity` when one is given.
[[nodiscard]] std::string ownEntry(const CloudProjectRef& ref, const std::string& identity = {});
/// The owned ref the container's entry names, or nothing.
[[nodiscard]] std::optional<CloudProjectRef> ref(std::span<const std::uint8_t> container);
/// The "joined.json" entry of a project someone else shared, carrying `identity` when one is given.
[[nodiscard]] std::string joinedEntry(const CloudProjectRef& ref, const std::string& identity = {});
/// A fresh identity for a shared file's next save. A file takes a new one each time it is written as
/// its project's file, so a copy or backup made earlier, or a file someone sent, never carries the
/// identity this computer remembers for the project's file.
[[nodiscard]] std::string newIdentity();
/// The identity the container's "cloud.json" or "joined.json" carries; empty when it carries none.
[[nodiscard]] std::string identity(std::span<const std::uint8_t> container);
/// The project of someone else that the container's "joined.json" names (not owned), or nothing.
[[nodiscard]] std::optional<CloudProjectRef> joinedRef(std::span<const std::uint8_t> container);
/// The container with its entry set to the ref's, or removed. The entry carries `identity`, or when none
/// is given the one the container's entry carried. Throws the container's errors.
[[nodiscard]] std::vector<std::uint8_t> setting(const std::optional<CloudProjectRef>& ref,
                                                std::span<const std::uint8_t> container,
                                                const std::string& identity = {});

} // namespace CloudProjectFile

} // namespace pelto
