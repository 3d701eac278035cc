#pragma once

// Key specs: the short texts the menu tables write key equivalents in ("⌘H", "⌥⌘H", "⌃⇧⇥", "PgUp").
// `parse` reads a spec into the stored form (key text, modifier flags and the alias keys the same
// command also answers to); `shortcut` turns a spec into the Qt key combination a binding needs,
// with ⌘ → Ctrl, ⌥ → Alt, ⌃ → Meta and ⇧ → Shift.
//
//     KeySpec::parse("⇧⌘7")    // key "7", Shift and Command, alias "&" with Command
//     KeySpec::shortcut("⌘H")  // Ctrl+H

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto::KeySpec {

enum class Modifier : std::uint8_t { control = 1, option = 2, shift = 4, command = 8 };

/// A set of `Modifier` flags.
struct Modifiers {
    std::uint8_t bits = 0;
    [[nodiscard]] bool has(Modifier m) const { return bits & static_cast<std::uint8_t>(m); }
    void add(Modifier m) { bits |= static_cast<std::uint8_t>(m); }
    void remove(Modifier m) { bits &= static_cast<std::uint8_t>(~static_cast<std::uint8_t>(m)); }
    bool operator==(const Modifiers&) const = default;
};

/// One key with its modifiers; `key` is UTF-8 text (control characters for named keys, the
/// private-use characters U+F729, U+F72B, U+F72C and U+F72D for Home, End, Page Up and Page Down).
struct Key {
    std::string key;
    Modifiers mods;
    bool operator==(const Key&) const = default;
};

struct Parsed {
    std::string key;
    Modifiers mods;
    std::vector<Key> aliases;
    bool operator==(const Parsed&) const = default;
};

/// The character that the same key types with Shift on a US keyboard, for the 21 keys that have one.
[[nodiscard]] std::optional<char> shifted(char key);

/// Reads a spec; never fails. An empty spec, or one that is not well-formed UTF-8, gives an empty key.
[[nodiscard]] Parsed parse(std::string_view spec);

/// The Qt key combinations a spec binds: the main one first, then its aliases. Empty for an empty
/// spec, a spec of modifiers only, a key name Qt has no key for, or a spec that is not UTF-8.
[[nodiscard]] std::vector<QKeyCombination> shortcuts(std::string_view spec);

/// The pairs of commands (by the names given) whose specs bind a common Qt key combination.
[[nodiscard]] std::vector<std::pair<std::string, std::string>>
clashes(const std::vector<std::pair<std::string, std::string>>& commandSpecs);

} // namespace pelto::KeySpec
