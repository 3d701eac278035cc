#include "app/windows/ConflictVersions.h"

#include "app/windows/CoordinatedFile.h"

#include <algorithm>

namespace pelto {
namespace {

class NoConflicts final : public ConflictStore {
public:
    std::vector<ConflictVersion> unresolved(const std::filesystem::path&) override { return {}; }
    void markResolved(const std::filesystem::path&, const ConflictVersion&) override {}
    void removeOtherVersions(const std::filesystem::path&) override {}
};

} // namespace

ConflictStore& ConflictStore::local() {
    static NoConflicts store;
    return store;
}

std::string conflictSuffix(const std::optional<std::string>& savingComputer) {
    std::string suffix = "conflict from " + savingComputer.value_or("another computer");
    std::replace(suffix.begin(), suffix.end(), '/', '-');
    std::replace(suffix.begin(), suffix.end(), ':', '-');
    return suffix;
}

std::vector<std::filesystem::path> keepConflictVersions(const std::filesystem::path& file,
                                                        ConflictStore& store) {
    std::vector<std::filesystem::path> kept;
    bool everyOneHandled = true;
    for (const ConflictVersion& version : store.unresolved(file)) {
        const std::filesystem::path copy =
            CoordinatedFile::freeSibling(file, conflictSuffix(version.savingComputer));
        try {
            const std::vector<std::uint8_t> bytes = CoordinatedFile::read(version.content, nullptr);
            CoordinatedFile::write(bytes, copy, nullptr);
        } catch (const std::exception&) {
            everyOneHandled = false;
            continue;
        }
        kept.push_back(copy);
        store.markResolved(file, version);
    }
    if (everyOneHandled)
        store.removeOtherVersions(file);
    return kept;
}

} // namespace pelto
