#include "ui/sharing/ShareRequest.h"

#include "services/SettingsStore.h"

namespace pelto {

const char* toString(ShareAccess access) {
    switch (access) {
    case ShareAccess::invited: return "invited";
    case ShareAccess::view: return "view";
    case ShareAccess::edit: return "edit";
    }
    return "invited";
}

std::optional<ShareAccess> shareAccessFromString(const std::string& raw) {
    for (ShareAccess a : {ShareAccess::invited, ShareAccess::view, ShareAccess::edit})
        if (raw == toString(a))
            return a;
    return std::nullopt;
}

ShareAccess ShareRequest::preferred(const SettingsStore& settings) {
    if (auto raw = settings.string(preferredKey))
        if (auto access = shareAccessFromString(*raw))
            return *access;
    return ShareAccess::invited;
}

void ShareRequest::setPreferred(ShareAccess access, SettingsStore& settings) {
    settings.set(preferredKey, SettingValue(std::string(toString(access))));
}

ShareRequestCenter& ShareRequestCenter::instance() {
    static ShareRequestCenter center;
    return center;
}

} // namespace pelto
