#include "figimport/Kiwi.h"

#include "core/document/file/ZipRecords.h"
#include "figimport/HugePageArena.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>

namespace pelto {

using KiwiError = KiwiSchema::KiwiError;

// MARK: - Values

std::optional<std::int64_t> KiwiValue::asInt() const {
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    if (const auto* u = std::get_if<std::uint64_t>(&v))
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(*u, std::numeric_limits<std::int64_t>::max()));
    if (const auto* f = std::get_if<float>(&v)) {
        if (!std::isfinite(*f))
            return std::nullopt;
        const double d = std::trunc(static_cast<double>(*f));
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> KiwiValue::asDouble() const {
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&v))
        return static_cast<double>(*u);
    if (const auto* f = std::get_if<float>(&v))
        return std::isfinite(*f) ? std::optional<double>(*f) : std::nullopt;
    return std::nullopt;
}

std::optional<std::string_view> KiwiValue::asString() const {
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* e = std::get_if<EnumCase>(&v))
        return e->name;
    return std::nullopt;
}

std::optional<bool> KiwiValue::asBool() const {
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    return std::nullopt;
}

const KiwiObject* KiwiValue::asObject() const {
    if (const auto* o = std::get_if<const KiwiObject*>(&v))
        return *o;
    return nullptr;
}

std::vector<const KiwiObject*> KiwiValue::asObjects() const {
    std::vector<const KiwiObject*> out;
    if (const auto* a = std::get_if<Array>(&v)) {
        out.reserve(a->size());
        for (const KiwiValue& e : *a)
            if (const KiwiObject* o = e.asObject())
                out.push_back(o);
    }
    return out;
}

const KiwiValue::Array* KiwiValue::asArray() const {
    return std::get_if<Array>(&v);
}
const KiwiValue::Bytes* KiwiValue::asBytes() const {
    return std::get_if<Bytes>(&v);
}

// MARK: - Objects

const KiwiValue* KiwiObject::operator[](std::string_view name) const {
    const auto slot = definition_->slot(name);
    if (!slot)
        return nullptr;
    for (const Slot& s : slots())
        if (s.index == *slot)
            return &s.value;
    return nullptr;
}

std::optional<std::int64_t> KiwiObject::integer(std::string_view name) const {
    const KiwiValue* v = (*this)[name];
    return v ? v->asInt() : std::nullopt;
}

std::optional<double> KiwiObject::number(std::string_view name) const {
    const KiwiValue* v = (*this)[name];
    return v ? v->asDouble() : std::nullopt;
}

std::optional<std::string_view> KiwiObject::string(std::string_view name) const {
    const KiwiValue* v = (*this)[name];
    return v ? v->asString() : std::nullopt;
}

std::optional<bool> KiwiObject::boolean(std::string_view name) const {
    const KiwiValue* v = (*this)[name];
    return v ? v->asBool() : std::nullopt;
}

const KiwiObject* KiwiObject::object(std::string_view name) const {
    const KiwiValue* v = (*this)[name];
    return v ? v->asObject() : nullptr;
}

std::vector<const KiwiObject*> KiwiObject::objects(std::string_view name) const {
    const KiwiValue* v = (*this)[name];
    return v ? v->asObjects() : std::vector<const KiwiObject*>{};
}

std::vector<std::string> KiwiObject::setFields() const {
    std::vector<std::uint32_t> indexes;
    for (const Slot& s : slots())
        indexes.push_back(s.index);
    std::ranges::sort(indexes);
    std::vector<std::string> out;
    for (std::uint32_t i : indexes)
        out.push_back(definition_->fields[i].name);
    return out;
}

// MARK: - Reader

std::uint8_t KiwiReader::byte() {
    if (at_ >= data_.size())
        throw KiwiError::truncated();
    return data_[at_++];
}

std::uint32_t KiwiReader::varUInt() {
    std::uint32_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t b = byte();
        if (shift == 28) // the fifth byte ends the number and gives bits 28 to 31
            return value | static_cast<std::uint32_t>(b & 0x0F) << 28;
        value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return value;
    }
}

std::uint64_t KiwiReader::varUInt64() {
    // Eight groups of seven bits, then a ninth byte that gives all of bits 56 to 63: the form the
    // format's reference encoder writes for values of 2^56 and above.
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t b = byte();
        if (shift == 56)
            return value | static_cast<std::uint64_t>(b) << 56;
        value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return value;
    }
}

float KiwiReader::float32() {
    if (byte() == 0)
        return 0.0f;
    --at_;
    const auto b = bytes(4);
    std::uint32_t w = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                      static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    w = w << 23 | w >> 9;
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

std::string KiwiReader::string() {
    if (at_ >= data_.size())
        throw KiwiError::truncated();
    const auto* begin = data_.data() + at_;
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, 0, data_.size() - at_));
    if (!end)
        throw KiwiError::truncated();
    const std::size_t length = static_cast<std::size_t>(end - begin);
    at_ += length + 1;
    // Ill-formed UTF-8 becomes U+FFFD, the same repair as for ZIP entry names.
    return zip::decodeName({begin, length});
}

std::span<const std::uint8_t> KiwiReader::bytes(std::size_t count) {
    if (count > left())
        throw KiwiError::truncated();
    const auto out = data_.subspan(at_, count);
    at_ += count;
    return out;
}

// MARK: - Schema

KiwiError KiwiError::badSchema(const std::string& detail) {
    return KiwiError(Kind::badSchema, detail, "The document schema is damaged (" + detail + ").");
}

KiwiError KiwiError::badValue(const std::string& detail) {
    return KiwiError(Kind::badValue, detail, "The document data is damaged (" + detail + ").");
}

KiwiError KiwiError::truncated() {
    return KiwiError(Kind::truncated, {}, "The document data ends unexpectedly.");
}

KiwiSchema::Definition::Definition(std::string n, Kind k, std::vector<Field> f)
    : name(std::move(n)), kind(k), fields(std::move(f)) {
    for (std::uint32_t i = 0; i < fields.size(); ++i) {
        slotByName.insert_or_assign(fields[i].name, i);
        if (kind == Kind::message)
            slotByID.insert_or_assign(fields[i].value, i);
        if (kind == Kind::enumeration)
            enumNames.insert_or_assign(fields[i].value, fields[i].name);
    }
}

std::optional<std::uint32_t> KiwiSchema::Definition::slot(std::string_view fieldName) const {
    const auto found = slotByName.find(fieldName);
    if (found == slotByName.end())
        return std::nullopt;
    return found->second;
}

KiwiSchema::KiwiSchema(std::span<const std::uint8_t> data) {
    KiwiReader r(data);
    const std::uint32_t count = r.varUInt();
    // A definition takes at least three bytes (an empty name, the kind, a field count).
    if (count > r.left() / 3)
        throw KiwiError::truncated();
    definitions_.reserve(count);
    for (std::uint32_t d = 0; d < count; ++d) {
        std::string name = r.string();
        const std::uint8_t kind = r.byte();
        if (kind >= 3)
            throw KiwiError::badSchema("kind");
        const std::uint32_t fieldCount = r.varUInt();
        // A field takes at least four bytes (an empty name, its type, the array flag, its value).
        if (fieldCount > r.left() / 4)
            throw KiwiError::truncated();
        std::vector<Field> fields;
        fields.reserve(fieldCount);
        for (std::uint32_t f = 0; f < fieldCount; ++f) {
            Field field;
            field.name = r.string();
            const std::uint32_t raw = r.varUInt();
            field.type = static_cast<std::int32_t>(raw >> 1 ^ (~(raw & 1) + 1));
            field.isArray = r.byte() != 0;
            field.value = r.varUInt();
            fields.push_back(std::move(field));
        }
        definitions_.push_back(
            std::make_shared<const Definition>(std::move(name), static_cast<Kind>(kind), std::move(fields)));
        indexByName_.insert_or_assign(definitions_.back()->name, definitions_.size() - 1);
    }
    for (const auto& definition : definitions_) {
        if (definition->kind == Kind::enumeration)
            continue;
        for (const Field& field : definition->fields) {
            const bool builtIn = field.type >= -8 && field.type <= -1;
            if (!builtIn && !(field.type >= 0 && static_cast<std::size_t>(field.type) < definitions_.size()))
                throw KiwiError::badSchema("type of " + definition->name + "." + field.name);
        }
    }
}

const KiwiSchema::Definition* KiwiSchema::definition(std::string_view name) const {
    const auto found = indexByName_.find(name);
    return found == indexByName_.end() ? nullptr : definitions_[found->second].get();
}

// MARK: - Messages

struct KiwiMessage::Arena {
    // Declared first: the objects below live in it.
    HugePageArena memory;
    std::pmr::deque<KiwiObject> objects{&memory};
    // Definitions stay alive with the objects that point at them.
    std::vector<std::shared_ptr<const KiwiSchema::Definition>> definitions;

    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() {
        for (KiwiObject& o : objects)
            std::destroy_n(o.slots_, o.slotCount_);
    }
};

std::size_t KiwiMessage::objectCount() const noexcept {
    return arena_ ? arena_->objects.size() : 0;
}

class KiwiDecoder {
public:
    // Real documents nest a few dozen levels at most; the bound keeps the recursion of a hostile
    // message within a worker thread's stack.
    static constexpr int maxDepth = KiwiSchema::maxNesting - 1;

    KiwiDecoder(const std::vector<std::shared_ptr<const KiwiSchema::Definition>>& definitions,
                std::span<const std::uint8_t> data)
        : definitions_(definitions), reader_(data), emptyStructures_(definitions.size()) {
        message_.arena_ = std::make_shared<KiwiMessage::Arena>();
        message_.arena_->definitions = definitions;
    }

    KiwiMessage run(const KiwiSchema::Definition& root) {
        message_.root_ = decodeObject(root, 0);
        return std::move(message_);
    }

private:
    static KiwiError tooDeep() {
        return KiwiError::badValue("nested more than " + std::to_string(KiwiSchema::maxNesting) +
                                   " levels deep");
    }

    const KiwiObject* decodeObject(const KiwiSchema::Definition& d, int depth) {
        if (depth > maxDepth)
            throw tooDeep();
        deepest_ = std::max(deepest_, depth);
        if (d.kind == KiwiSchema::Kind::enumeration)
            throw KiwiError::badSchema("enum as object");
        KiwiObject& object = message_.arena_->objects.emplace_back(KiwiObject(d));
        // The fields gather in a vector kept for this depth and move to the arena at their final
        // count: the arena never takes back what a growing vector would leave behind.
        std::vector<KiwiObject::Slot>& slots = scratch_[static_cast<std::size_t>(depth)];
        slots.clear();
        if (d.kind == KiwiSchema::Kind::structure) {
            for (std::uint32_t i = 0; i < d.fields.size(); ++i)
                slots.push_back({i, readField(d.fields[i], depth)});
            return commit(object, slots);
        }
        for (;;) {
            const std::uint32_t id = reader_.varUInt();
            if (id == 0)
                return commit(object, slots);
            const auto found = d.slotByID.find(id);
            if (found == d.slotByID.end())
                throw KiwiError::badValue("unknown field " + std::to_string(id) + " in " + d.name);
            KiwiValue value = readField(d.fields[found->second], depth);
            const auto existing = std::ranges::find(slots, found->second, &KiwiObject::Slot::index);
            if (existing != slots.end())
                existing->value = std::move(value);
            else
                slots.push_back({found->second, std::move(value)});
        }
    }

    const KiwiObject* commit(KiwiObject& object, std::vector<KiwiObject::Slot>& slots) {
        if (!slots.empty()) {
            std::pmr::polymorphic_allocator<KiwiObject::Slot> alloc(&message_.arena_->memory);
            KiwiObject::Slot* at = alloc.allocate(slots.size());
            std::uninitialized_move(slots.begin(), slots.end(), at);
            object.slots_ = at;
            object.slotCount_ = static_cast<std::uint32_t>(slots.size());
            slots.clear();
        }
        return &object;
    }

    KiwiValue readField(const KiwiSchema::Field& field, int depth) {
        if (!field.isArray)
            return readValue(field.type, depth);
        const std::uint32_t n = reader_.varUInt();
        if (n > reader_.left())
            throw KiwiError::truncated();
        if (field.type == -2) {
            const auto bytes = reader_.bytes(n);
            return KiwiValue{KiwiValue::Bytes(bytes.begin(), bytes.end())};
        }
        KiwiValue::Array elements;
        elements.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            elements.push_back(readValue(field.type, depth));
        return KiwiValue{std::move(elements)};
    }

    KiwiValue readValue(std::int32_t type, int depth) {
        switch (type) {
        case -1:
            return KiwiValue{reader_.byte() != 0};
        case -2:
            return KiwiValue{std::uint64_t{reader_.byte()}};
        case -3: {
            const std::uint32_t n = reader_.varUInt();
            const auto decoded = static_cast<std::int32_t>(n >> 1 ^ (~(n & 1) + 1));
            return KiwiValue{std::int64_t{decoded}};
        }
        case -4:
            return KiwiValue{std::uint64_t{reader_.varUInt()}};
        case -5:
            return KiwiValue{reader_.float32()};
        case -6:
            return KiwiValue{reader_.string()};
        case -7: {
            const std::uint64_t n = reader_.varUInt64();
            return KiwiValue{static_cast<std::int64_t>(n >> 1 ^ (~(n & 1) + 1))};
        }
        case -8:
            return KiwiValue{reader_.varUInt64()};
        default:
            break;
        }
        const KiwiSchema::Definition& d = *definitions_[static_cast<std::size_t>(type)];
        if (d.kind == KiwiSchema::Kind::enumeration) {
            const std::uint32_t n = reader_.varUInt();
            const auto found = d.enumNames.find(n);
            return KiwiValue{
                KiwiValue::EnumCase{found != d.enumNames.end() ? found->second : std::to_string(n)}};
        }
        if (d.kind != KiwiSchema::Kind::structure)
            return KiwiValue{decodeObject(d, depth + 1)};
        EmptyStructure& empty = emptyStructures_[static_cast<std::size_t>(type)];
        if (empty.object) {
            if (depth + 1 + empty.height > maxDepth)
                throw tooDeep();
            deepest_ = std::max(deepest_, depth + 1 + empty.height);
            return KiwiValue{empty.object};
        }
        const std::size_t start = reader_.position();
        const int deepestAround = deepest_;
        deepest_ = depth + 1;
        const KiwiObject* object = decodeObject(d, depth + 1);
        if (reader_.position() == start)
            empty = {object, deepest_ - (depth + 1)};
        deepest_ = std::max(deepest_, deepestAround);
        return KiwiValue{object};
    }

    const std::vector<std::shared_ptr<const KiwiSchema::Definition>>& definitions_;
    KiwiReader reader_;
    KiwiMessage message_;
    // One per depth, sized once: a deeper object must not move the vectors of the ones around it.
    std::vector<std::vector<KiwiObject::Slot>> scratch_ =
        std::vector<std::vector<KiwiObject::Slot>>(maxDepth + 1);
    // A structure that took no bytes holds nothing but structures that take none, so every one of its
    // definition decodes to the same tree: it is decoded once and shared (objects never change after
    // decoding). Decoding it again would cost work that no byte of the message pays for: an array's
    // count is bounded by the bytes left, but each element may be a tree of empty structures whose
    // size grows exponentially with its depth. So every object decoded is paid for by a byte of the
    // message below it, bounding the work by the message's length times the schema's size.
    struct EmptyStructure {
        const KiwiObject* object = nullptr;
        int height = 0; // levels of objects below it, for the nesting bound where it is reused
    };
    std::vector<EmptyStructure> emptyStructures_;
    int deepest_ = 0; // the deepest level decoded, for the height of an empty structure
};

KiwiMessage KiwiSchema::decode(std::span<const std::uint8_t> data, std::string_view root) const {
    const Definition* d = definition(root);
    if (!d)
        throw KiwiError::badSchema("no " + std::string(root));
    return KiwiDecoder(definitions_, data).run(*d);
}

} // namespace pelto
