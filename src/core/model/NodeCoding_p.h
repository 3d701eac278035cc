#pragma once

// What the layer's two codings (the tree in NodeCoding.cpp, the text in Node.cpp) share.

#include "base/Cow.h"
#include "core/model/OptionalBox.h"

#include <optional>

namespace pelto::nodecoding {

// The type a field is read as: the value inside an optional and behind a `Cow`. Reading the plain
// type (not the `Cow`) lets the tolerant decoder find the record's own schema default.
template <class M> struct Stored { using type = M; };
template <class T> struct Stored<Cow<T>> { using type = T; };
template <class T> struct Stored<std::optional<T>> { using type = typename Stored<T>::type; };
template <class T> struct Stored<OptionalBox<T>> { using type = typename Stored<T>::type; };

} // namespace pelto::nodecoding
