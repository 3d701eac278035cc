#pragma once

// Handing a `Path` to Cairo. Only the opaque context type is named here, so callers need not see
// cairo.h; the definition lives in PathCairo.cpp.

#include "render/path/Path.h"

typedef struct _cairo cairo_t;

namespace pelto {

/// Appends `path` to the current path of `cr`, in the context's user space. Quadratics become the
/// cubics that draw the same curves (Cairo knows no quadratics); everything else maps one to one.
void appendToCairo(const Path& path, cairo_t* cr);

} // namespace pelto
