#include "app/shell/ProjectCarry.h"

#include "app/windows/CoordinatedFile.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace pelto::ProjectCarry {

CarryWork carryProjects(const CloudProjectStore& store, const fs::path& item) {
    Found found = store.sharedFiles(item);
    if (found.empty())
        return {};
    return [found = std::move(found)] { return carry(found); };
}

CarryResult carry(const Found& found) {
    Found existing;
    for (const auto& entry : found) {
        // A map entry outlives a deleted file; it has nothing to carry and keeps nothing here.
        std::error_code error;
        if (fs::exists(entry.first, error))
            existing.push_back(entry);
    }
    CarryResult others{CarryResult::Kind::sharedByOthers, {}};
    for (const auto& [file, ref] : existing) {
        if (!ref.isOwner)
            others.files.push_back(file);
    }
    if (!others.files.empty())
        return others;
    for (const auto& [file, ref] : existing) {
        try {
            // No presenter: an open document of the file is told, like of any outside change.
            const std::vector<std::uint8_t> container = CoordinatedFile::read(file, nullptr);
            CoordinatedFile::write(CloudProjectFile::setting(ref, container), file, nullptr);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "Pelto moves: the project link of %s couldn't be written: %s\n",
                         file.c_str(), failure.what());
            return {CarryResult::Kind::failed, {}};
        }
    }
    return {};
}

std::function<CarryWork(const fs::path&)> hook(std::function<const CloudProjectStore*()> store) {
    return [store = std::move(store)](const fs::path& item) -> CarryWork {
        const CloudProjectStore* projects = store ? store() : nullptr;
        return projects ? carryProjects(*projects, item) : CarryWork{};
    };
}

} // namespace pelto::ProjectCarry
