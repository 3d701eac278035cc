// The JSON coders of variables, their collections and values, and component properties,
// compiled here once.

#include "core/model/ComponentProperty.h"
#include "core/model/Variable.h"
#include "core/model/VariableCollection.h"
#include "core/model/VariableValue.h"

#include "core/coding/Cases.h"
#include "core/coding/Record.h"

namespace pelto {

template struct CompiledCoder<VariableValue>;
template struct CompiledCoder<Variable>;
template struct CompiledCoder<VariableMode>;
template struct CompiledCoder<VariableCollection>;
template struct CompiledCoder<PropValue>;
template struct CompiledCoder<ComponentPropertyDef>;

} // namespace pelto
