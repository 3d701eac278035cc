#pragma once

// Versions of a document file that were saved in two places at once. A sync service that keeps such
// versions beside a file reports them here; each one is kept as a copy beside the file, named
// "Logo (conflict from Studio).pelt" after the computer that saved it (" 2", " 3", … when taken),
// and is then marked resolved, so the person loses neither version.
//
// No file system of this system keeps conflict versions, so `ConflictStore::local()` reports none and
// settling them does nothing; a store that does (tests fake one) gets the whole treatment.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

struct ConflictVersion {
    /// Where the version's content can be read.
    std::filesystem::path content;
    /// The name of the computer that saved it, when known.
    std::optional<std::string> savingComputer;
};

class ConflictStore {
public:
    virtual ~ConflictStore() = default;
    [[nodiscard]] virtual std::vector<ConflictVersion> unresolved(const std::filesystem::path& file) = 0;
    virtual void markResolved(const std::filesystem::path& file, const ConflictVersion& version) = 0;
    /// Forgets every stored version of the file but the current one; failures are ignored.
    virtual void removeOtherVersions(const std::filesystem::path& file) = 0;

    /// The store of this system: no file has conflict versions.
    [[nodiscard]] static ConflictStore& local();
};

/// Keeps each unresolved version of `file` as a copy beside it (written without presenter, so the
/// file's own window is not disturbed) and marks it resolved. A version that cannot be read or
/// written stays unresolved, and then no stored version is removed. Answers the copies written.
std::vector<std::filesystem::path> keepConflictVersions(const std::filesystem::path& file,
                                                        ConflictStore& store);

/// The suffix of a conflict copy: "conflict from " and the saving computer ("another computer" when
/// unknown), with "/" and ":" made "-".
[[nodiscard]] std::string conflictSuffix(const std::optional<std::string>& savingComputer);

} // namespace pelto
