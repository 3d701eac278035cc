#pragma once

#include <stdexcept>
#include <string>

namespace pelto {

/// Base of every error Pelto throws. `what()` is a complete English sentence fit to show a person.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pelto
