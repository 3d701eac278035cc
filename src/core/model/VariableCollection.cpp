#include "core/model/VariableCollection.h"

#include "core/model/NodeID.h"

namespace pelto {

VariableCollection::VariableCollection(std::string id, std::string name)
    : id(std::move(id)), name(std::move(name)) {
    VariableMode first{makeUID("M"), "Mode 1"};
    defaultMode = first.id;
    modes.push_back(std::move(first));
}

} // namespace pelto
