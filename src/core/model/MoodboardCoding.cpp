// The JSON coders of the briefing and moodboard records, compiled here once.

#include "core/model/Briefing.h"
#include "core/model/MoodboardColors.h"
#include "core/model/MoodboardFilter.h"
#include "core/model/MoodboardItemRef.h"
#include "core/model/MoodboardLink.h"
#include "core/model/MoodboardSource.h"

#include "core/coding/Record.h"

namespace pelto {

template struct CompiledCoder<BriefingFeel>;
template struct CompiledCoder<Briefing>;
template struct CompiledCoder<MoodboardSwatch>;
template struct CompiledCoder<MoodboardColors>;
template struct CompiledCoder<MoodboardFilter>;
template struct CompiledCoder<MoodboardItemRef>;
template struct CompiledCoder<MoodboardLink>;
template struct CompiledCoder<MoodboardSource>;

} // namespace pelto
