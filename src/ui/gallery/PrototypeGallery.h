#pragma once

// Developer tooling: named sample panels, each built on a throw-away document and rendered at a fixed
// size for review, and a self-test of the prototype maths, the device table, the interaction model and
// the palette's ranking. Nothing in the application reaches it.
//
//     auto sample = PrototypeGallery::view("interaction-slide");   // a widget that owns its document
//     const auto [run, failures] = PrototypeGallery::selfTest();

#include "core/model/NodeID.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

class Editor;

namespace PrototypeGallery {

/// The 47 sample names: the gallery's own 28, then the onboarding and notification galleries' names.
[[nodiscard]] const std::vector<std::string>& names();
/// The prototype panels' icon names, then the theme panel's.
[[nodiscard]] std::vector<std::string> symbols();
/// The render size of a sample; every name has one (280 × 600 for names of no family).
[[nodiscard]] QSize size(const std::string& name);
/// The sample `name`, owning its document and editor; none for a name it does not know, and none for
/// samples of panel families this build does not have.
[[nodiscard]] std::unique_ptr<QWidget> view(const std::string& name);

struct Sample {
    std::unique_ptr<Editor> editor;
    NodeID source;
    NodeID destination;
};
/// A new document with two frames, the first navigating to the second, added as one step "Sample".
[[nodiscard]] Sample sample();

struct Report {
    int run = 0;
    std::vector<std::string> failures;
};
[[nodiscard]] Report selfTest();

} // namespace PrototypeGallery
} // namespace pelto
