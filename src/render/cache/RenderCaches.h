#pragma once

// The purge registry of the render caches. Every cache lives with its owner (effects in
// render/effects/EffectCaches.h, decoded and adjusted images in ImageStore.h, gradients in
// GradientStore.h, fonts in FontLibrary.cpp, the GPU scene builder's in SceneBuilder.cpp, and the
// layer shape, bounds, text layout, glyph outline and shader image caches in the files of those
// subsystems) and adds a purger here, so that one call empties them all.
//
// Colour: there are no colour-space objects here. Every argb32 bitmap the renderers make, cache or
// hand on holds sRGB values (premultiplied, as Cairo draws them), and every a8 bitmap holds coverage
// or mask values; whoever reads pixels reads them as such.

#include <functional>

namespace pelto {

namespace RenderCaches {

/// Adds a closure for `purgeAll` to run. Closures are kept for the life of the process.
void addPurger(std::function<void()> purger);

/// Runs every added closure, in the order they were added. The closures run outside the registry's
/// lock, so a closure may take any cache's lock or add a purger.
void purgeAll();

} // namespace RenderCaches

} // namespace pelto
