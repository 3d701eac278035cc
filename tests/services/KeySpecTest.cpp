#include "services/KeySpec.h"

#include <gtest/gtest.h>

namespace pelto {
namespace keyspectest {

using KeySpec::Modifier;
using KeySpec::Modifiers;

Modifiers mods(std::initializer_list<Modifier> list) {
    Modifiers out;
    for (Modifier m : list)
        out.add(m);
    return out;
}

TEST(KeySpec, ParseTable) {
    const Modifiers cmd = mods({Modifier::command});
    struct Case {
        const char* spec;
        KeySpec::Parsed expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"⌘H", {"h", cmd, {}}},
        {"⇧⌘Z", {"Z", cmd, {}}},
        {"⌥⌘H", {"h", mods({Modifier::option, Modifier::command}), {}}},
        {"⇧⌘7", {"7", mods({Modifier::shift, Modifier::command}), {{"&", cmd}}}},
        {"⇧1", {"1", mods({Modifier::shift}), {{"!", {}}}}},
        {"⇧A", {"A", {}, {}}},
        {"⌃⇥", {"\t", mods({Modifier::control}), {}}},
        {"⌃⇧⇥", {"\x19", mods({Modifier::control}), {}}},
        {"⇧⌫", {"\b", mods({Modifier::shift}), {}}},
        {"⌘⌫", {"\x7f", cmd, {}}},
        {"⇧⌘⌫", {"\x7f", cmd, {}}},
        {"⌫", {"\x7f", {}, {}}},
        {"PgUp", {"\uF72C", {}, {}}},
        {"Esc", {"\x1b", {}, {}}},
        {"esc", {"esc", {}, {}}},
        {"⇧§", {"§", mods({Modifier::shift}), {}}},
        {"⌘⌘H", {"h", cmd, {}}},
        {"⌘H⌥", {"h⌥", cmd, {}}},
        {"⌘⌥", {"", mods({Modifier::command, Modifier::option}), {}}},
        {"⇧é", {"É", {}, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeySpec::parse(c.spec), c.expected) << c.spec;
}

TEST(KeySpec, ShortcutsMapModifiersToQtKeys) {
    struct Case {
        const char* spec;
        std::vector<QKeyCombination> expected;
    };
    const std::vector<Case> cases = {
        {"⌘C", {QKeyCombination(Qt::ControlModifier, Qt::Key_C)}},
        {"⌃C", {QKeyCombination(Qt::MetaModifier, Qt::Key_C)}},
        {"⌥⌘H", {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_H)}},
        {"⇧⌘Z", {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)}},
        {"⇧⌘7",
         {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_7),
          QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Ampersand)}},
        {"⌃⇧⇥", {QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_Backtab)}},
        {"⌫", {QKeyCombination(Qt::NoModifier, Qt::Key_Backspace)}},
        {"PgDn", {QKeyCombination(Qt::NoModifier, Qt::Key_PageDown)}},
        {"⌥⌘Return", {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Return)}},
        {"⌘", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeySpec::shortcuts(c.spec), c.expected) << c.spec;
}

TEST(KeySpec, ClashesAreFoundAcrossModifiersAndAliases) {
    // ⌃C and ⌘C, ⌃⇧A and ⇧⌘A stay apart once ⌘ is Ctrl and ⌃ is Meta.
    EXPECT_TRUE(KeySpec::clashes({{"Copy", "⌘C"}, {"Copy style", "⌃C"}, {"a", "⌃⇧A"}, {"b", "⇧⌘A"}}).empty());
    const auto found = KeySpec::clashes(
        {{"Undo", "⌘Z"}, {"Redo", "⇧⌘Z"}, {"Zoom", "⌘Z"}, {"Heading", "⇧⌘7"}, {"Other", "⇧⌘&"}});
    EXPECT_EQ(found,
              (std::vector<std::pair<std::string, std::string>>{{"Undo", "Zoom"}, {"Heading", "Other"}}));
}

} // namespace keyspectest
} // namespace pelto
