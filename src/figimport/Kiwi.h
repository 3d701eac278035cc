#pragma once

// Kiwi, the schema-driven binary format of Figma document data: a binary schema (`KiwiSchema`) and
// messages decoded with it into trees of `KiwiObject`s whose fields are looked up by name. Nothing
// here knows Figma's field names; the importer asks by name and gets a typed value or nothing.
//
//     KiwiSchema schema(schemaBytes);
//     KiwiMessage message = schema.decode(messageBytes, "Message");
//     for (const KiwiObject* node : message.root().objects("nodeChanges"))
//         std::optional<std::string> name = node->string("name");
//
// Objects live in the message's arena and are never changed after decoding; pointers to them stay
// valid as long as some copy of the `KiwiMessage` (or of the schema, for definitions) is alive. The
// objects and their fields take memory in large blocks given back together with the arena (a
// message of a large document holds millions of them, all released at once).
//
// Decoding is hardened for untrusted input: every count is checked against the bytes left before
// anything is reserved, field ids are looked up in a map (a 32-bit id never sizes a table), nesting
// stops at `KiwiSchema::maxNesting` levels, and the work is bounded by the input's size: every value
// but a structure takes a byte, and a structure that takes none (it holds only such structures) is
// decoded once a definition and shared wherever it appears again.

#include "base/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace pelto {

class KiwiObject;

/// Hashes names for lookups by `std::string_view` without making a string.
struct KiwiNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

/// One decoded value. An enumeration case holds its member's name (or the value in decimal digits).
struct KiwiValue {
    struct EnumCase {
        std::string name;
        bool operator==(const EnumCase&) const = default;
    };
    using Array = std::vector<KiwiValue>;
    using Bytes = std::vector<std::uint8_t>;
    std::variant<bool, std::int64_t, std::uint64_t, float, std::string, Bytes, EnumCase, Array,
                 const KiwiObject*>
        v;

    /// `int`: as is; `uint`: capped at 2^63 - 1; finite `float`: truncated toward zero (clamped to the
    /// 64-bit range); anything else: nothing.
    [[nodiscard]] std::optional<std::int64_t> asInt() const;
    /// Integers converted; a finite `float` widened; anything else: nothing.
    [[nodiscard]] std::optional<double> asDouble() const;
    /// The text of a string or of an enumeration case.
    [[nodiscard]] std::optional<std::string_view> asString() const;
    [[nodiscard]] std::optional<bool> asBool() const;
    [[nodiscard]] const KiwiObject* asObject() const;
    /// The object elements of an array, in order; empty for anything else.
    [[nodiscard]] std::vector<const KiwiObject*> asObjects() const;
    [[nodiscard]] const Array* asArray() const;
    [[nodiscard]] const Bytes* asBytes() const;
};

class KiwiSchema {
public:
    /// Levels of objects a message may nest, the root included; deeper data fails with a message
    /// that says so.
    static constexpr int maxNesting = 256;

    enum class Kind : std::uint8_t { enumeration = 0, structure = 1, message = 2 };

    struct Field {
        std::string name;
        /// -1 to -8: a built-in type; 0 or more: a definition index.
        std::int32_t type = 0;
        bool isArray = false;
        /// An enumeration member's value, or a message field's id.
        std::uint32_t value = 0;
    };

    struct Definition {
        std::string name;
        Kind kind = Kind::message;
        std::vector<Field> fields;
        /// Field name to its index (the later of two equal names wins).
        std::unordered_map<std::string, std::uint32_t, KiwiNameHash, std::equal_to<>> slotByName;
        /// Messages: field id to field index. A map, so that an id of 0xFFFFFFFF costs one entry.
        std::unordered_map<std::uint32_t, std::uint32_t> slotByID;
        /// Enumerations: member value to name (the later of two equal values wins).
        std::unordered_map<std::uint32_t, std::string> enumNames;

        Definition(std::string name, Kind kind, std::vector<Field> fields);
        [[nodiscard]] std::optional<std::uint32_t> slot(std::string_view fieldName) const;
    };

    class KiwiError : public Error {
    public:
        enum class Kind { badSchema, badValue, truncated };
        [[nodiscard]] static KiwiError badSchema(const std::string& detail);
        [[nodiscard]] static KiwiError badValue(const std::string& detail);
        [[nodiscard]] static KiwiError truncated();
        [[nodiscard]] Kind kind() const noexcept { return kind_; }
        [[nodiscard]] const std::string& detail() const noexcept { return detail_; }

    private:
        KiwiError(Kind kind, std::string detail, const std::string& text)
            : Error(text), kind_(kind), detail_(std::move(detail)) {}
        Kind kind_;
        std::string detail_;
    };

    /// Parses a binary schema. Throws `KiwiError`.
    explicit KiwiSchema(std::span<const std::uint8_t> data);

    [[nodiscard]] const std::vector<std::shared_ptr<const Definition>>& definitions() const noexcept {
        return definitions_;
    }
    [[nodiscard]] const Definition* definition(std::string_view name) const;

    /// Decodes one message or structure of the definition named `root`; bytes after it are ignored.
    /// Throws `KiwiError`.
    [[nodiscard]] class KiwiMessage decode(std::span<const std::uint8_t> data, std::string_view root) const;

private:
    std::vector<std::shared_ptr<const Definition>> definitions_;
    std::unordered_map<std::string, std::size_t, KiwiNameHash, std::equal_to<>> indexByName_;
};

/// One decoded object: the fields present, each with its slot in the definition.
class KiwiObject {
public:
    struct Slot {
        std::uint32_t index;
        KiwiValue value;
    };

    [[nodiscard]] const KiwiSchema::Definition& definition() const noexcept { return *definition_; }
    /// The value of a present field, or null.
    [[nodiscard]] const KiwiValue* operator[](std::string_view name) const;
    [[nodiscard]] bool has(std::string_view name) const { return (*this)[name] != nullptr; }
    [[nodiscard]] std::optional<std::int64_t> integer(std::string_view name) const;
    [[nodiscard]] std::optional<double> number(std::string_view name) const;
    [[nodiscard]] std::optional<std::string_view> string(std::string_view name) const;
    [[nodiscard]] std::optional<bool> boolean(std::string_view name) const;
    [[nodiscard]] const KiwiObject* object(std::string_view name) const;
    [[nodiscard]] std::vector<const KiwiObject*> objects(std::string_view name) const;
    /// The names of the present fields in schema order.
    [[nodiscard]] std::vector<std::string> setFields() const;
    [[nodiscard]] std::span<const Slot> slots() const noexcept { return {slots_, slotCount_}; }

private:
    friend class KiwiDecoder;
    friend class KiwiMessage;
    explicit KiwiObject(const KiwiSchema::Definition& d) : definition_(&d) {}
    const KiwiSchema::Definition* definition_;
    // Exactly as many as are present, in the message's arena; the arena destroys them.
    Slot* slots_ = nullptr;
    std::uint32_t slotCount_ = 0;
};

/// A decoded message: the root object and the arena that holds every object below it. Copies share
/// the arena.
class KiwiMessage {
public:
    [[nodiscard]] const KiwiObject& root() const noexcept { return *root_; }
    /// Objects decoded, the root included.
    [[nodiscard]] std::size_t objectCount() const noexcept;

private:
    friend class KiwiDecoder;
    struct Arena;
    std::shared_ptr<Arena> arena_;
    const KiwiObject* root_ = nullptr;
};

/// A cursor over Kiwi bytes. Every read advances past what it consumed and throws
/// `KiwiSchema::KiwiError::truncated` when the bytes run out.
class KiwiReader {
public:
    explicit KiwiReader(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint8_t byte();
    std::uint32_t varUInt();
    std::uint64_t varUInt64();
    float float32();
    std::string string();
    std::span<const std::uint8_t> bytes(std::size_t count);
    [[nodiscard]] std::size_t left() const noexcept { return data_.size() - at_; }
    [[nodiscard]] std::size_t position() const noexcept { return at_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

} // namespace pelto
