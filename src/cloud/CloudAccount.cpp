#include "cloud/CloudAccount.h"

#include "cloud/CloudSharing.h"

namespace pelto::CloudAccount {

Status fromStoreCode(int code) {
    switch (code) {
    case 1:
        return Status::available;
    case 2:
        return Status::restricted;
    case 3:
        return Status::noAccount;
    case 4:
        return Status::notReady;
    default:
        return Status::unknown;
    }
}

Status status(CloudSharing& sharing) {
    if (!sharing.isAvailable())
        return Status::notSetUp;
    try {
        return fromStoreCode(static_cast<int>(sharing.backend().accountStatus()));
    } catch (...) {
        return Status::unknown;
    }
}

} // namespace pelto::CloudAccount
