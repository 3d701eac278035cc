#pragma once

#include "core/coding/CodingPath.h"
#include "core/coding/Json.h"

#include <string_view>

namespace pelto {

template <class T> struct Coder;

/// Which form a layer record is written in: only what differs from a fresh layer, or every field.
enum class NodeForm { compact, full };

struct EncodeOptions {
    NodeForm nodeForm = NodeForm::compact;
};

/// The state of one write: options and the path to the value being written (for error texts).
/// Borrowed data; lives only as long as the coder call it serves.
class Encoder {
public:
    explicit Encoder(const EncodeOptions& options, const CodingPath* path = nullptr)
        : options_(&options), path_(path) {}

    [[nodiscard]] const EncodeOptions& options() const { return *options_; }
    [[nodiscard]] const CodingPath* path() const { return path_; }

    template <class T> [[nodiscard]] Json encode(const T& value) const {
        return Coder<T>::encode(value, *this);
    }

    /// Encodes a value that sits under `key` of the current one.
    template <class T> [[nodiscard]] Json encodeChild(std::string_view key, const T& value) const {
        const CodingPath path = CodingPath::child(path_, key);
        return Coder<T>::encode(value, Encoder(*options_, &path));
    }
    /// Encodes the element at `index` of the current array.
    template <class T> [[nodiscard]] Json encodeElement(std::size_t index, const T& value) const {
        const CodingPath path = CodingPath::element(path_, index);
        return Coder<T>::encode(value, Encoder(*options_, &path));
    }

    /// A finite number; NaN and the infinities throw `EncodingError`, since JSON cannot hold them.
    [[nodiscard]] Json encodeDouble(double value) const;

private:
    const EncodeOptions* options_;
    const CodingPath* path_;
};

} // namespace pelto
