#pragma once

// What a value header needs to give its records a JSON coding without including the JSON library:
// the field tables (Field.h), the case names of enumerations (Enum.h), and the declaration of a
// coder that is compiled once, in one source file, instead of in every unit that names the record.
//
// In the header, after the record:
//
//     template <> struct Coder<Guide> : CompiledCoder<Guide> {};
//     extern template struct CompiledCoder<Guide>;
//
// and in the one source file that codes it (including core/coding/Record.h, and Cases.h for
// enumerations with payloads):
//
//     template struct CompiledCoder<Guide>;
//
// Declaring the specialisation beside the record is what keeps every unit on the one coder: a unit
// that sees the record sees its coder, so none can make a generic one of its own.

#include "core/coding/Enum.h"
#include "core/coding/Field.h"

#include <nlohmann/json_fwd.hpp>

namespace pelto {

using Json = nlohmann::json;

class Encoder;
class Decoder;
class JsonWriter;
class JsonPull;

/// `Coder<T>` turns one type into JSON and back (Coder.h lists the basic ones).
template <class T> struct Coder;

/// The coder of a record with a field table (one key per field) or of an enumeration with payloads
/// (Cases.h). Its members are defined in Record.h and instantiated explicitly, once per type.
template <class T> struct CompiledCoder {
    static Json encode(const T& value, const Encoder& e);
    static T decode(const Decoder& d);
    static void write(const T& value, JsonWriter& w);
    static T read(JsonPull& p);
};

} // namespace pelto
