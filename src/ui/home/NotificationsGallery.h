#pragma once

// Fixed sample states of the bell and its invitation panel, for reviewing their look in pictures.
// Every view builds its own throw-away settings and inbox, so it never touches the user's
// invitations, seen marks or profile.

#include <QSize>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace pelto::NotificationsGallery {

/// The state ids, in the order a gallery lists them.
[[nodiscard]] const std::vector<std::string>& names();
/// The picture size of a state in points; none for an id that is not one of `names`.
[[nodiscard]] std::optional<QSize> size(std::string_view id);
/// The view of a state, owning everything it shows; none for an id that is not one of `names`.
[[nodiscard]] std::unique_ptr<QWidget> view(std::string_view id);

} // namespace pelto::NotificationsGallery
