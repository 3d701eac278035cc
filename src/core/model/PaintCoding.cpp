// The JSON coders of paints, effects, strokes and shader settings, compiled here once.

#include "core/model/Effect.h"
#include "core/model/Paint.h"
#include "core/model/ShaderSettings.h"
#include "core/model/StrokeProps.h"

#include "core/coding/Record.h"

namespace pelto {

template struct CompiledCoder<GradientStop>;
template struct CompiledCoder<ImageFilters>;
template struct CompiledCoder<Paint>;
template struct CompiledCoder<Effect>;
template struct CompiledCoder<WidthStop>;
template struct CompiledCoder<StrokeProps>;
template struct CompiledCoder<ShaderSettings>;

} // namespace pelto
