#pragma once

// Rewriting the texts a stored setting holds, wherever they sit: the value itself, the elements of
// arrays and dictionaries, and the strings inside data that holds JSON (stored paths and addresses
// live in all of these).

#include "services/SettingValue.h"

#include <functional>
#include <string>

namespace pelto {

struct SettingTexts {
    /// Dictionary keys (of the setting and of JSON objects in data) are texts too.
    bool keys = false;
    /// Data that holds JSON is written afresh (compact) even when none of its texts changed.
    bool freshData = false;
};

/// `value` with every text passed through `change`. Data whose bytes are not a JSON array or object,
/// or that cannot be written back as JSON, keeps its exact bytes, and so does data whose texts did not
/// change unless `freshData`.
[[nodiscard]] SettingValue mapSettingTexts(const SettingValue& value,
                                           const std::function<std::string(const std::string&)>& change,
                                           SettingTexts which = {});

} // namespace pelto
