#include "core/coding/SchemaDefault.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace pelto {

std::string plainTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Drop template arguments' namespaces only at the outer level: "pelto::Paint" -> "Paint".
    const auto angle = name.find('<');
    const auto colon = name.rfind("::", angle);
    if (colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

} // namespace pelto
