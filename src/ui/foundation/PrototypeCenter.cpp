#include "ui/foundation/PrototypeCenter.h"

namespace pelto {

PrototypeCenter& PrototypeCenter::instance() {
    static PrototypeCenter center;
    return center;
}

} // namespace pelto
