#include "render/geometry/Path.h"
