#include "core/model/Variable.h"

namespace pelto {

VariableValue Variable::defaultValue(VariableType type) {
    switch (type) {
    case VariableType::color:
        return VariableValue::makeColor(RGBA::white());
    case VariableType::number:
        return VariableValue::makeNumber(0);
    case VariableType::string:
        return VariableValue::makeString("String value");
    case VariableType::boolean:
        return VariableValue::makeBool(false);
    }
    return VariableValue::makeColor(RGBA::white());
}

} // namespace pelto
