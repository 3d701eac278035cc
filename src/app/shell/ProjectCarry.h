#pragma once

// Carrying shared projects along when an item goes from this computer into the cloud folder, for the
// storage switch and the Home moves. A document of a project that someone else shared with the
// person keeps its whole item on this computer: only the owner may put it in the cloud folder. A
// document of the person's own shared project gets its project link ("cloud.json") written into the
// file first, so the copy that arrives in the cloud folder still knows its project.
//
// The map of shared files lives in the settings, which only the main thread may read; the file work
// must not run there. So carrying comes in two halves: `carryProjects` looks the item up on the main
// thread and answers the work, and the work (`carry`) runs on a worker with what was found.
//
//     mover.hooks.carryProjects = ProjectCarry::hook([&] { return &projects; });

#include "cloud/CloudProject.h"
#include "ui/onboarding/HomeMove.h"

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace pelto::ProjectCarry {

/// Shared-project documents at or inside an item, with their projects, in the map's order.
using Found = std::vector<std::pair<std::filesystem::path, CloudProjectRef>>;

/// Main thread: the work that carries the shared projects of `item`, or an empty work when the item
/// holds none (nothing to do off the main thread).
[[nodiscard]] CarryWork carryProjects(const CloudProjectStore& store, const std::filesystem::path& item);

/// Any thread, blocking on the files: documents that no longer exist are passed over; any left that
/// others shared keep the item (`sharedByOthers`, nothing written); otherwise each gets its project
/// link in place, and the first that cannot be read or written fails the item (`failed`; those
/// rewritten before keep their link, which an owned document carries anyway on its next save).
[[nodiscard]] CarryResult carry(const Found& found);

/// The hook the storage switch and the mover take, over the application's one map of shared files;
/// `store` answers it on the main thread, nothing when there is none (every item is carried).
[[nodiscard]] std::function<CarryWork(const std::filesystem::path&)>
hook(std::function<const CloudProjectStore*()> store);

} // namespace pelto::ProjectCarry
