#include "core/model/MoodboardService.h"

namespace pelto {

std::string_view displayName(MoodboardService service) {
    switch (service) {
    case MoodboardService::arena:
        return "Are.na";
    case MoodboardService::pinterest:
        return "Pinterest";
    case MoodboardService::folder:
        return "Folder";
    case MoodboardService::photos:
        return "Photos";
    }
    return {};
}

std::string_view homepage(MoodboardService service) {
    switch (service) {
    case MoodboardService::arena:
        return "https://www.are.na/";
    case MoodboardService::pinterest:
        return "https://www.pinterest.com/";
    case MoodboardService::folder:
    case MoodboardService::photos:
        break;
    }
    return {};
}

bool isWeb(MoodboardService service) {
    return service == MoodboardService::arena || service == MoodboardService::pinterest;
}

bool isLocal(MoodboardService service) {
    return !isWeb(service);
}

} // namespace pelto
