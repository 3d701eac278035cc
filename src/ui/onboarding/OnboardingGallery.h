#pragma once

// Sample states of the onboarding sheet, for snapshots and for looking at a state without going
// through the first start. Every sample lives on a throw-away settings file of its own: a sample
// profile must never finish the person's own onboarding, so when no throw-away file can be made the
// run fails instead of falling back to the real settings.

#include "render/image/Bitmap.h"

#include <QPalette>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class OnboardingModel;
class OnboardingSheet;
class SettingsStore;
class StorageProgress;
class UserProfile;

namespace OnboardingGallery {

/// A 640 × 400 picture: a diagonal gradient with a light disc in the middle. Made once.
[[nodiscard]] const BitmapPtr& sampleImage();
/// The profile photo cut from `sampleImage` at zoom 1 and no offset. Made once.
[[nodiscard]] const std::optional<std::string>& samplePhoto();
/// A new progress "Moving Files to the Cloud Folder", 5 of 12 done, on "Landing Page Redesign.pelt".
[[nodiscard]] std::unique_ptr<StorageProgress> sampleProgress();

/// The application palette of the light or the dark appearance, for renders.
[[nodiscard]] QPalette palette(bool dark);

/// The state names, in order.
[[nodiscard]] const std::vector<std::string>& names();

/// One sample: its settings, profile, model and sheet, released together.
struct Sample {
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<UserProfile> profile;
    std::unique_ptr<OnboardingModel> model;
    std::unique_ptr<OnboardingSheet> sheet;
    Sample();
    Sample(Sample&&) noexcept;
    ~Sample();
};

/// The sample called `name` on settings kept in `settingsFile`; nothing for an unknown name.
[[nodiscard]] std::unique_ptr<Sample> make(const std::string& name, const std::string& settingsFile);

/// Writes every state in light and dark at device ratio 2 as `prefix` + name + "-light.png" (or
/// "-dark.png"); the failures, each an English sentence, or none.
[[nodiscard]] std::vector<std::string> writeSnapshots(const std::string& prefix, int* written = nullptr);

} // namespace OnboardingGallery
} // namespace pelto
