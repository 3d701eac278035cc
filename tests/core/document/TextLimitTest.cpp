// Where text becomes a text layer's characters, the document keeps it within what a text layer holds:
// a user's or an agent's write of a layer, of a string variable or of a component property past the
// limit throws the refusal and stores nothing, while a text already longer (from a file or a peer) is
// kept and may shrink. What the system derives from a variable or a property that is longer (a file's or
// a peer's value) leaves the layer as it was rather than grow it past the limit.

#include "ComponentFixtures.h"

#include "core/coding/Utf16.h"
#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/styles/Bindings.h"
#include "core/document/styles/Variables.h"
#include "core/model/BindingKey.h"
#include "core/model/TextLimit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pelto {
namespace textlimittest {

using testing::ComponentDoc;

// A text layer "Plain", a layer bound to the string variable "headline" and an instance whose layer
// shows the text property "label"; every text is "Hello".
struct Fixture : ComponentDoc {
    NodeID plain, bound, copy, mirrored;
    std::string collection, variable, mode;

    Fixture() {
        plain = text(page, "Plain", u"Hello");
        collection = addCollection(doc, "Copy");
        mode = collectionOf().defaultMode;
        variable = *addVariable(doc, "headline", collection, VariableType::string,
                                VariableValue::makeString("Hello"));
        bound = text(page, "Bound", u"Hello");
        bindVariable(doc, bound, BindKey::characters, variable);
        const NodeID c = component("Card");
        doc.mutate(c, [](Node& n) {
            n.propDefs = std::vector{ComponentPropertyDef("label", "Label", ComponentPropertyType::text,
                                                          PropValue::makeString("Hello"))};
        });
        const NodeID title = text(c, "Title", u"Hello");
        doc.mutate(title, [](Node& n) {
            n.propRefs = std::map<std::string, std::string>{{"characters", "label"}};
        });
        copy = instance(c);
        mirrored = mirrorOf(copy, title);
    }
    const VariableCollection& collectionOf() const { return *pelto::collection(doc, collection); }
    std::string headline() const { return *doc.variables.at(variable).valuesByMode.at(mode).stringValue(); }
};

std::string letters(std::size_t n) {
    return std::string(n, 'a');
}
std::u16string wide(std::size_t n) {
    return std::u16string(n, u'a');
}

// Characters are code points in both encodings: an emoji is one (two UTF-16 units, four UTF-8 bytes),
// a letter and its combining mark are two, and a lone surrogate (which draws as a character of its own)
// is one wherever it stands.
TEST(TextLimit, BothEncodingsCountTheSameCharacters) {
    struct Case {
        const char* what;
        std::u16string text;
        std::int64_t characters;
    };
    const Case cases[] = {
        {"letters", u"abc", 3},
        {"an emoji", u"a\U0001F600b", 3},
        {"a flag, two regional indicators", u"\U0001F1EB\U0001F1EE", 2},
        {"a letter and its combining mark", u"e\u0301", 2},
        {"a lone high surrogate", {u'a', char16_t(0xD83D), u'b'}, 3},
        {"a lone low surrogate", {u'a', char16_t(0xDE00), u'b'}, 3},
        {"a low surrogate after a pair", std::u16string(u"\U0001F600") + char16_t(0xDE00), 2},
        {"a high surrogate at the end", {u'a', u'b', char16_t(0xD83D)}, 3},
        {"empty", u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextLimit::characterCount(c.text), c.characters);
        // UTF-8 has no lone surrogates; the pairs and marks count alike.
        bool lone = false;
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            const char16_t u = c.text[i];
            if (u >= 0xD800 && u <= 0xDBFF &&
                !(i + 1 < c.text.size() && c.text[i + 1] >= 0xDC00 && c.text[i + 1] <= 0xDFFF))
                lone = true;
            else if (u >= 0xDC00 && u <= 0xDFFF &&
                     !(i > 0 && c.text[i - 1] >= 0xD800 && c.text[i - 1] <= 0xDBFF))
                lone = true;
        }
        if (!lone) {
            EXPECT_EQ(TextLimit::characterCount(toUtf8(c.text)), c.characters);
        }
    }
}

TEST(TextLimit, WritesPastTheLimitAreRefusedAndLongerTextsMayShrink) {
    struct Case {
        const char* name;
        std::size_t plainBefore; ///< characters "Plain" holds first, as a file may hold them
        std::function<void(Fixture&)> write;
        bool refused;
    };
    const auto setPlain = [](std::size_t n) {
        return [n](Fixture& f) {
            f.doc.mutate(f.plain, [&](Node& l) { l.text->write().characters = wide(n); });
        };
    };
    const Case cases[] = {
        {"a layer set to 10,000", 5, setPlain(10'000), false},
        {"a layer set to 10,001", 5, setPlain(10'001), true},
        {"a layer of 20,000 from a file shrunk to 15,000", 20'000, setPlain(15'000), false},
        {"a layer of 20,000 from a file grown by one", 20'000, setPlain(20'001), true},
        {"a peer's look of 20,000, written with override recording off", 5,
         [](Fixture& f) {
             f.doc.withoutOverrides([&](Document& d) {
                 d.mutate(f.plain, [&](Node& l) { l.text->write().characters = wide(20'000); });
             });
         },
         false},
        {"a variable set to 10,000", 5,
         [](Fixture& f) {
             setVariableValue(f.doc, f.variable, f.mode, VariableValue::makeString(letters(10'000)));
         },
         false},
        {"a variable set to a million", 5,
         [](Fixture& f) {
             setVariableValue(f.doc, f.variable, f.mode, VariableValue::makeString(letters(1'000'000)));
         },
         true},
        {"a variable made with 10,001", 5,
         [](Fixture& f) {
             (void)addVariable(f.doc, "long", f.collection, VariableType::string,
                               VariableValue::makeString(letters(10'001)));
         },
         true},
        {"a component property set to 10,000", 5,
         [](Fixture& f) { setProp(f.doc, f.copy, "label", PropValue::makeString(letters(10'000))); }, false},
        {"a component property set to 10,001", 5,
         [](Fixture& f) { setProp(f.doc, f.copy, "label", PropValue::makeString(letters(10'001))); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // As a file reader stores it: past the refusal of a user's write.
        f.doc.withoutOverrides([&](Document& d) {
            d.mutate(f.plain, [&](Node& l) { l.text->write().characters = wide(c.plainBefore); });
        });
        const Document before = f.doc;
        if (c.refused) {
            try {
                c.write(f);
                ADD_FAILURE() << "taken";
            } catch (const TextLimitError& e) {
                EXPECT_NE(std::string(e.what()).find("more than the 10,000 a text layer can hold."),
                          std::string::npos)
                    << e.what();
            }
            EXPECT_EQ(f.at(f.plain), *before.find(f.plain)) << "the layer is as it was";
            EXPECT_EQ(f.at(f.copy), *before.find(f.copy)) << "the instance is as it was";
            EXPECT_EQ(f.doc.variables->size(), before.variables->size());
            EXPECT_EQ(f.headline(), "Hello");
        } else {
            EXPECT_NO_THROW(c.write(f));
        }
    }
}

TEST(TextLimit, ABoundOrMirroredLayerKeepsItsTextRatherThanGrowPastTheLimit) {
    struct Case {
        const char* name;
        std::size_t length;
        bool variable; ///< the variable's value, else the instance's property value
    };
    const Case cases[] = {
        {"a variable of 10,000 from a file", 10'000, true},
        {"a variable of a million from a file", 1'000'000, true},
        {"a property value of 10,000 from a peer", 10'000, false},
        {"a property value of 20,000 from a peer", 20'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const bool taken = c.length <= 10'000;
        if (c.variable) {
            // As a file reader stores it: past the setter's refusal.
            f.doc.variables.write().at(f.variable).valuesByMode[f.mode] =
                VariableValue::makeString(letters(c.length));
            applyAllBindings(f.doc);
            EXPECT_EQ((*f.at(f.bound).text)->characters, taken ? wide(c.length) : u"Hello");
        } else {
            f.doc.withoutOverrides([&](Document& d) {
                d.mutate(f.copy, [&](Node& n) {
                    n.propValues.write()["label"] = PropValue::makeString(letters(c.length));
                });
            });
            syncInstance(f.doc, f.copy);
            EXPECT_EQ((*f.at(f.mirrored).text)->characters, taken ? wide(c.length) : u"Hello");
        }
    }
}

} // namespace textlimittest
} // namespace pelto
