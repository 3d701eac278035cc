#pragma once

// The prototype gallery's samples of other panel families: the share panel, the join dialogs, the
// font tokens, the search palette, and the onboarding and notification galleries' states. Each view
// owns what it stands on (documents, settings files, models) and lets it go after its widgets.

#include <memory>
#include <string>

class QWidget;

namespace pelto::GallerySamples {

/// The onboarding or notification state `name`; none for names of neither gallery.
[[nodiscard]] std::unique_ptr<QWidget> forwarded(const std::string& name);
/// The share, join, font-token or search sample `name`; none for other names.
[[nodiscard]] std::unique_ptr<QWidget> panel(const std::string& name);

} // namespace pelto::GallerySamples
