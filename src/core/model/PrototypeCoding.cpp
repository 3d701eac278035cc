// The JSON coders of the prototype records, compiled here once.

#include "core/model/ProtoAction.h"
#include "core/model/PrototypeDevice.h"
#include "core/model/Reaction.h"
#include "core/model/Transition.h"

#include "core/coding/Record.h"

namespace pelto {

template struct CompiledCoder<Transition>;
template struct CompiledCoder<ProtoAction>;
template struct CompiledCoder<Reaction>;
template struct CompiledCoder<PrototypeDevice>;

} // namespace pelto
