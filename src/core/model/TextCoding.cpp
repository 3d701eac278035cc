// The JSON coders of text records and text styles, compiled here once.

#include "core/model/TextData.h"
#include "core/model/TextStyle.h"

#include "core/coding/Record.h"

namespace pelto {

template struct CompiledCoder<TextRun>;
template struct CompiledCoder<TextLine>;
template struct CompiledCoder<TextData>;
template struct CompiledCoder<LineHeight>;
template struct CompiledCoder<LetterSpacing>;
template struct CompiledCoder<TextStyle>;

} // namespace pelto
