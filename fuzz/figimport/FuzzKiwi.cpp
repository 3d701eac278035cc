// libFuzzer harness: the input is a 2-byte little-endian schema length, a binary Kiwi schema and a
// message. The message is decoded against every definition of the schema and the result walked with
// every accessor.

#include "figimport/Kiwi.h"

#include <cstddef>
#include <cstdint>

namespace {

void walk(const pelto::KiwiObject& object, int depth) {
    for (const auto& slot : object.slots()) {
        const pelto::KiwiValue& v = slot.value;
        (void)v.asInt(), (void)v.asDouble(), (void)v.asString(), (void)v.asBool(), (void)v.asBytes();
        if (depth < 70) {
            if (const auto* o = v.asObject())
                walk(*o, depth + 1);
            for (const auto* o : v.asObjects())
                walk(*o, depth + 1);
        }
    }
    (void)object.setFields();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t schemaLength = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    try {
        const pelto::KiwiSchema schema({data + 2, schemaLength});
        for (const auto& d : schema.definitions()) {
            try {
                const auto message =
                    schema.decode({data + 2 + schemaLength, size - 2 - schemaLength}, d->name);
                walk(message.root(), 0);
            } catch (const pelto::Error&) {
            }
        }
    } catch (const pelto::Error&) {
    }
    return 0;
}
