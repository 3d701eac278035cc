// Find and replace: the matching rules (case, accents, whole words, through ICU), the kind filter, the
// visiting order and the cap, stepping through matches, and replace all as one step that keeps the
// styles of the characters it does not touch.

#include "CommandsFixture.h"

#include "commands/FindReplace.h"
#include "commands/ViewCommands.h"
#include "core/coding/Utf16.h"
#include "core/document/components/InstanceSync.h"
#include "core/model/TextLimit.h"
#include "interaction/TextNaming.h"

#include <set>

namespace pelto::test {
namespace {

using namespace commands;

NodeID addText(CommandsFixture& f, NodeID parent, const std::u16string& characters,
               std::optional<std::string> name = std::nullopt) {
    const NodeID id = f.add(NodeKind::text, parent, {{0, 0}, {100, 20}}, std::move(name));
    f.change(id, [&](Node& n) { n.text = TextData(characters, TextStyle{}); });
    return id;
}

TEST(FindOptionsTest, KindsKeepTheirRawTextsAndTitles) {
    std::vector<std::string> raws, titles;
    for (const FindOptions::Kind kind : FindOptions::allCases) {
        raws.emplace_back(toString(kind));
        titles.emplace_back(findKindTitle(kind));
        EXPECT_EQ(findKindFromString(toString(kind)), kind);
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"all", "text", "frameGroup", "component", "instance", "image",
                                              "shape", "other"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"All", "Text", "Frame / Group", "Component", "Instance",
                                                "Image", "Shape", "Other"}));
    EXPECT_EQ(findKindFromString("Text"), std::nullopt);
    EXPECT_EQ(findKindFromString(""), std::nullopt);
}

TEST(FindLayersTest, MatchesByCaseAccentsAndWholeWords) {
    struct Case {
        const char* query;
        bool matchCase;
        bool wholeWords;
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"logo", false, false, "Logo mark", true},
        {"  logo\t", false, false, "Logo mark", true},
        {"   ", false, false, "   ", false},
        {"", false, false, "anything", false},
        {"cafe", false, false, "Café", true},
        {"cafe", false, true, "Café", false},
        {"cat", false, true, "Cat food", true},
        {"cat", false, true, "Category", false},
        {"cat", true, true, "Cat food", false},
        {"cat", true, false, "Cat food", false},
        {"Cat", true, false, "Cat food", true},
        {"cafe", true, false, "Café", false},
        // Letters with accents and their capitals fold onto the bare letter.
        {"e", false, false, "É", true},
        {"É", false, false, "menu", true},
        // A decomposed accent (e + U+0301) and a composed one are the same letter.
        {"café", false, false, "Cafe\xCC\x81 au lait", true},
        {"cafe", false, false, "Cafe\xCC\x81 au lait", true},
        // Sharp s reads as "ss" and matches capitals either way.
        {"strasse", false, false, "STRAẞE", true},
        {"ß", false, false, "GROSS", true},
        {"ß", true, false, "GROSS", false},
        // Whole-word queries are text, never a pattern.
        {"a+b", false, true, "sum a+b here", true},
        {"a+b", false, true, "aab", false},
        {"(x", false, true, "f (x", false},
        {"[1]", false, true, "item [1] x", false},
        {"[1]", false, false, "item [1] x", true},
        {"\\E.*", false, true, "anything", false},
        {"naïve", false, true, "Naïve art", true},
        {"naive", false, true, "Naïve art", false},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID layer = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, c.name);
        Editor& e = f.start();
        FindOptions options;
        options.matchCase = c.matchCase;
        options.wholeWords = c.wholeWords;
        const auto found = findLayers(e, c.query, options, false, 2000);
        EXPECT_EQ(found, c.found ? std::vector<NodeID>{layer} : std::vector<NodeID>{})
            << "'" << c.query << "' in '" << c.name << "' case " << c.matchCase << " words " << c.wholeWords;
    }
}

TEST(FindLayersTest, TextsMatchWhenNamesDoNot) {
    CommandsFixture f;
    const NodeID label = addText(f, f.page, u"Sign up now", "Button label");
    f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "Sign up");
    Editor& e = f.start();
    FindOptions options;
    options.kind = FindOptions::Kind::text;
    EXPECT_EQ(findLayers(e, "now", options, false, 2000), std::vector<NodeID>{label});
    EXPECT_EQ(findLayers(e, "sign", options, false, 2000), std::vector<NodeID>{label});
}

TEST(FindLayersTest, FiltersByKind) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {10, 10}}, "x frame");
    const NodeID group = f.add(NodeKind::group, f.page, {{0, 0}, {10, 10}}, "x group");
    const NodeID section = f.add(NodeKind::section, f.page, {{0, 0}, {10, 10}}, "x section");
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {10, 10}}, "x component");
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "x rect");
    const NodeID photo = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "x photo");
    const NodeID framedPhoto = f.add(NodeKind::frame, f.page, {{0, 0}, {10, 10}}, "x framed photo");
    const NodeID star = f.add(NodeKind::star, f.page, {{0, 0}, {10, 10}}, "x star");
    const NodeID slice = f.add(NodeKind::slice, f.page, {{0, 0}, {10, 10}}, "x slice");
    const NodeID text = addText(f, f.page, u"", "x text");
    for (const NodeID id : {photo, framedPhoto})
        f.change(id, [](Node& n) {
            Paint image;
            image.kind = PaintKind::image;
            n.fills.write() = {Paint::solid(RGBA::white(), 1), image};
        });
    Editor& e = f.start();
    using K = FindOptions::Kind;
    struct Case {
        K kind;
        std::set<NodeID> expected;
    };
    const Case cases[] = {
        {K::all, {frame, group, section, component, rect, photo, framedPhoto, star, slice, text}},
        {K::text, {text}},
        {K::frameGroup, {frame, group, section, framedPhoto}},
        {K::component, {component}},
        {K::instance, {}},
        {K::image, {photo, framedPhoto}},
        {K::shape, {rect, star}},
        {K::other, {slice}},
    };
    for (const Case& c : cases) {
        FindOptions options;
        options.kind = c.kind;
        const auto found = findLayers(e, "x", options, false, 2000);
        EXPECT_EQ(std::set<NodeID>(found.begin(), found.end()), c.expected) << toString(c.kind);
    }
}

TEST(FindLayersTest, VisitsParentsFirstLastChildFirstAndStopsAtTheLimit) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "A item");
    const NodeID b = f.add(NodeKind::frame, f.page, {{0, 0}, {10, 10}}, "B item");
    const NodeID b1 = f.add(NodeKind::rectangle, b, {{0, 0}, {10, 10}}, "B1 item");
    const NodeID b2 = f.add(NodeKind::rectangle, b, {{0, 0}, {10, 10}}, "B2 item");
    const NodeID second = f.doc.addPage("Second");
    const NodeID c = f.add(NodeKind::rectangle, second, {{0, 0}, {10, 10}}, "C item");
    const NodeID hidden = f.add(NodeKind::rectangle, second, {{0, 0}, {10, 10}}, "D item");
    f.change(hidden, [](Node& n) { n.visible = false; });
    Editor& e = f.start();
    const FindOptions options;
    EXPECT_EQ(findLayers(e, "item", options, false, 2000), (std::vector<NodeID>{b, b2, b1, a}));
    EXPECT_EQ(findLayers(e, "item", options, false, 3), (std::vector<NodeID>{b, b2, b1}));
    EXPECT_EQ(findLayers(e, "item", options, true, 2000), (std::vector<NodeID>{b, b2, b1, a, hidden, c}));
    EXPECT_EQ(findLayers(e, "item", options, true, 0), std::vector<NodeID>{});
    EXPECT_EQ(countOnOtherPages(e, "item", options), 2u);
    EXPECT_EQ(countOnOtherPages(e, "B", options), 0u);
    e.setCurrentPage(second);
    EXPECT_EQ(countOnOtherPages(e, "item", options), 4u);
}

TEST(FindMatchesTest, SearchesNamesAndTextsOfTheCurrentPageAsAsked) {
    CommandsFixture f;
    const NodeID named = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "Button");
    const NodeID text = addText(f, f.page, u"Press the BUTTON", "Label");
    const NodeID second = f.doc.addPage("Second");
    f.add(NodeKind::rectangle, second, {{0, 0}, {10, 10}}, "Button");
    Editor& e = f.start();
    struct Case {
        const char* query;
        bool inNames, inText, caseSensitive;
        std::vector<NodeID> expected;
    };
    const Case cases[] = {
        {"button", true, true, false, {text, named}},
        {"button", true, false, false, {named}},
        {"button", false, true, false, {text}},
        {"Button", true, true, true, {named}},
        {"BUTTON", true, true, true, {text}},
        {"bútton", true, true, false, {text, named}},
        {"", true, true, false, {}},
        // Not trimmed: the space is part of what is looked for.
        {" button", true, true, false, {text}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findMatches(e, c.query, c.inNames, c.inText, c.caseSensitive), c.expected) << c.query;
}

TEST(FindNextTest, StepsThroughTheMatchesAndWraps) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "Card A");
    const NodeID other = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "Other");
    const NodeID b = f.add(NodeKind::rectangle, f.page, {{500, 400}, {20, 10}}, "card B");
    Editor& e = f.start();
    // Matches in visiting order: b, a.
    findNext(e, 1);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{}) << "no find text, no match";

    viewOptions(e).setFindQuery("card");
    findNext(e, -1);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{a}) << "previous from nothing takes the last";
    findNext(e, 1);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{b}) << "next from the last wraps to the first";
    // The match sits in the middle of the view, at no less than 100 % (a 20 × 10 layer would fit far
    // larger).
    const Rect shown = f.bounds(b);
    const Point middle =
        e.viewport().toView(Point{shown.minX() + shown.width() / 2, shown.minY() + shown.height() / 2});
    EXPECT_NEAR(middle.x, e.viewSize().width / 2, 1e-6);
    EXPECT_NEAR(middle.y, e.viewSize().height / 2, 1e-6);
    EXPECT_DOUBLE_EQ(e.viewport().zoom, 1);
    findNext(e, -1);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{a}) << "previous from the first wraps to the last";
    e.select(std::vector<NodeID>{other});
    findNext(e, 1);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{b}) << "a selection that is no match starts over";
    findNext(e, 0);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{b}) << "a step of 0 stays";
}

TEST(ReplaceAllTest, ReplacesTextsAndFollowingNamesAsOneStep) {
    CommandsFixture f;
    const NodeID fruit = addText(f, f.page, u"banana", "banana");
    Editor& e = f.start();
    EXPECT_EQ(replaceAll(e, "a", "o", true, true, false).replaced, 3);
    EXPECT_EQ((*f.n(fruit).text)->characters, u"bonono");
    EXPECT_EQ(f.n(fruit).name, "bonono");
    EXPECT_EQ(f.lastStep(), "Replace");
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(viewOptions(e).findQuery(), "a");
    e.undo();
    EXPECT_EQ((*f.n(fruit).text)->characters, u"banana");
    EXPECT_EQ(f.n(fruit).name, "banana");
}

TEST(ReplaceAllTest, CountsAsThePartsOfEachLayerChange) {
    struct Case {
        const char* what;
        std::u16string text;
        std::string name;
        const char* query;
        const char* replacement;
        bool inNames, inText, caseSensitive;
        std::int64_t count;
        std::u16string newText;
        std::string newName;
    };
    const std::u16string longText = u"The quick brown fox jumps over the lazy dog, twice over.";
    const Case cases[] = {
        {"names only", u"Button", "Button", "Button", "Link", true, false, false, 1, u"Button", "Link"},
        {"text only: the name followed the text", u"Button", "Button", "Button", "Link", false, true, false,
         1, u"Link", "Link"},
        {"text only: a name of its own stays", u"Button", "Primary", "Button", "Link", false, true, false, 1,
         u"Link", "Primary"},
        {"a name made of the first 40 characters follows", longText,
         "The quick brown fox jumps over the lazy d", "quick", "slow", false, true, false, 1,
         u"The slow brown fox jumps over the lazy dog, twice over.",
         "The quick brown fox jumps over the lazy d"},
        {"a name made of the first 40 characters follows", longText,
         "The quick brown fox jumps over the lazy ", "quick", "slow", false, true, false, 1,
         u"The slow brown fox jumps over the lazy dog, twice over.",
         "The slow brown fox jumps over the lazy d"},
        {"case ignored", u"button Button", "x", "button", "go", false, true, false, 2, u"go go", "x"},
        {"case kept", u"button Button", "x", "button", "go", false, true, true, 1, u"go Button", "x"},
        {"one count for a name, however many times", u"", "aaa", "a", "b", true, false, false, 1, u"", "bbb"},
        {"a name that followed its text is not replaced in again", u"ab", "ab", "a", "xa", true, true, false,
         1, u"xab", "xab"},
        {"a replacement equal to what it replaces changes no name", u"", "ab", "a", "a", true, true, false, 0,
         u"", "ab"},
        {"an accent counts when replacing", u"Café", "Café", "cafe", "tea", true, true, false, 0, u"Café",
         "Café"},
        {"capital sharp s", u"STRASSE", "x", "ß", "ss", false, true, false, 1,
         u"STRAss"
         u"E",
         "x"},
        {"half of a folded letter is no occurrence", u"Straße", "x", "s", "z", false, true, false, 1,
         u"ztraße", "x"},
        {"an accent after the occurrence keeps it whole", u"cafe\u0301 cafe", "x", "cafe", "tea", false, true,
         false, 1, u"cafe\u0301 tea", "x"},
        {"occurrences do not overlap", u"aaaa", "x", "aa", "b", false, true, false, 2, u"bb", "x"},
        {"a decomposed accent is the same letter", u"cafe\u0301!", "x", "café", "tea", false, true, false, 1,
         u"tea!", "x"},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID layer = addText(f, f.page, c.text, c.name);
        Editor& e = f.start();
        EXPECT_EQ(replaceAll(e, c.query, c.replacement, c.inNames, c.inText, c.caseSensitive).replaced,
                  c.count)
            << c.what;
        EXPECT_EQ(toUtf8((*f.n(layer).text)->characters), toUtf8(c.newText)) << c.what;
        EXPECT_EQ(f.n(layer).name, c.newName) << c.what;
        EXPECT_EQ(f.steps(), c.count > 0 ? 1u : 0u) << c.what;
    }
}

// A layer the text edit named after its first line (its first 60 characters) is known by Replace all
// as following its text: it takes the text's new name with it, and keeps its name when the text is
// refused for growing past what a text layer holds, rather than having the query replaced in it.
TEST(ReplaceAllTest, ANameTheTextEditGaveFollowsTheTextAndStaysWhenTheTextIsRefused) {
    struct Case {
        const char* what;
        std::u16string unit; // the first line: 70 of these
        const char* query;
        const char* replacement;
        bool refused;
    };
    const Case cases[] = {
        {"letters, taken", u"a", "a", "e", false},
        {"letters, grown past the limit", u"a", "a", "aaa", true},
        {"emoji, taken", u"\U0001F600", "\U0001F600", "\U0001F642", false},
        {"emoji, grown past the limit", u"\U0001F600", "\U0001F600", "\U0001F642\U0001F642\U0001F642", true},
        {"combining marks, grown past the limit", u"e\u0301", "e\u0301", "e\u0301e\u0301e\u0301", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string line;
        for (int i = 0; i < 70; ++i)
            line += c.unit;
        // Below the limit by less than the replacements would add.
        const std::u16string text =
            line + u"\n" +
            std::u16string(9'950 - static_cast<std::size_t>(TextLimit::characterCount(line)), u'b');
        CommandsFixture f;
        const std::string given = TextNaming::nameAfter(text);
        ASSERT_EQ(TextLimit::characterCount(toUtf16(given)), 60 * TextLimit::characterCount(c.unit));
        const NodeID layer = addText(f, f.page, text, given);
        Editor& e = f.start();
        const ReplaceOutcome result = replaceAll(e, c.query, c.replacement, true, true, false);
        if (c.refused) {
            EXPECT_EQ(result.replaced, 0);
            EXPECT_TRUE((*f.n(layer).text)->characters == text) << "the text is as it was";
            EXPECT_TRUE(f.n(layer).name == given) << "the name is as it was";
            EXPECT_EQ(f.steps(), 0u);
        } else {
            EXPECT_TRUE(f.n(layer).name == TextNaming::nameAfter((*f.n(layer).text)->characters))
                << "the name follows the new text";
            EXPECT_NE(f.n(layer).name, given);
        }
    }
}

TEST(ReplaceAllTest, KeepsTheStylesOfTheCharactersAroundAndFitsTheParagraphs) {
    CommandsFixture f;
    TextStyle plain;
    TextStyle bold = plain;
    bold.fontStyle = "Bold";
    TextStyle red = plain;
    red.fontSize = 30;
    const NodeID layer = addText(f, f.page, u"one two\nthree");
    f.change(layer, [&](Node& n) {
        TextData& t = n.text->write();
        // "one " plain, "two\n" bold, "three" large.
        t.runs = {TextRun(4, plain), TextRun(4, bold), TextRun(5, red)};
        t.lines = {TextLine{ListType::unordered, 1}, TextLine{ListType::ordered, 0}};
    });
    Editor& e = f.start();
    EXPECT_EQ(replaceAll(e, "two\n", "2 ", false, true, false).replaced, 1);
    const TextData& t = **f.n(layer).text;
    EXPECT_EQ(t.characters, u"one 2 three");
    // The inserted text takes the style of the character before it; the others keep theirs.
    EXPECT_EQ(t.styleAt(0), plain);
    EXPECT_EQ(t.styleAt(4), plain);
    EXPECT_EQ(t.styleAt(6), red);
    EXPECT_EQ(t.styleAt(10), red);
    EXPECT_EQ(t.lines, (std::vector<TextLine>{TextLine{ListType::unordered, 1}}));

    EXPECT_EQ(replaceAll(e, " ", "\n", false, true, false).replaced, 2);
    EXPECT_EQ((*f.n(layer).text)->characters, u"one\n2\nthree");
    EXPECT_EQ((*f.n(layer).text)->lines, std::vector<TextLine>(3, TextLine{ListType::unordered, 1}));
}

TEST(ReplaceAllTest, TextsInsideInstancesChangeWhileTheirOtherLayersKeepTheirNames) {
    CommandsFixture f;
    // The component lies on another page, so only its instance is on the page searched.
    const NodeID library = f.doc.addPage("Library");
    const NodeID component = f.add(NodeKind::component, library, {{0, 0}, {100, 40}}, "Card");
    f.add(NodeKind::frame, component, {{0, 0}, {50, 20}}, "Card body");
    addText(f, component, u"Card title", "Title");
    const NodeID holder = f.add(NodeKind::frame, f.page, {{200, 0}, {200, 200}}, "Holder");
    const NodeID instance = *createInstance(f.doc, component, holder);
    Editor& e = f.start();
    const std::vector<NodeID> inside = f.children(instance);
    ASSERT_EQ(inside.size(), 2u);
    const NodeID body = inside[0];
    const NodeID title = inside[1];
    (void)replaceAll(e, "Card", "Tile", true, true, false);
    EXPECT_EQ(f.n(body).name, "Card body");
    EXPECT_EQ((*f.n(title).text)->characters, u"Tile title");
    EXPECT_EQ(f.n(instance).name, "Tile");
    EXPECT_EQ(f.n(component).name, "Card");
}

TEST(ReplaceAllTest, NothingFoundOrNothingAllowedMakesNoStep) {
    CommandsFixture f;
    const NodeID layer = addText(f, f.page, u"Hello", "Hello");
    Editor& e = f.start();
    EXPECT_EQ(replaceAll(e, "", "x", true, true, false).replaced, 0);
    EXPECT_EQ(viewOptions(e).findQuery(), "") << "an empty query changes nothing at all";
    EXPECT_EQ(replaceAll(e, "bye", "x", true, true, false).replaced, 0);
    EXPECT_EQ(viewOptions(e).findQuery(), "bye");
    EXPECT_EQ(replaceAll(e, "hello", "x", false, false, false).replaced, 0);
    e.setCanEdit(false);
    EXPECT_EQ(replaceAll(e, "hello", "x", true, true, false).replaced, 0);
    EXPECT_EQ(f.steps(), 0u);
    EXPECT_EQ(f.n(layer).name, "Hello");
    EXPECT_EQ((*f.n(layer).text)->characters, u"Hello");
}

TEST(ResizedLinesTest, FitsTheListToTheParagraphs) {
    const TextLine a{ListType::unordered, 1};
    const TextLine b{ListType::ordered, 2};
    struct Case {
        std::vector<TextLine> lines;
        std::u16string text;
        std::vector<TextLine> expected;
    };
    const Case cases[] = {
        {{}, u"a\nb", {}},         {{a, b}, u"x\ny", {a, b}},
        {{a, b}, u"xy", {a}},      {{a, b}, u"x\ny\n", {a, b, b}},
        {{a}, u"\n\n", {a, a, a}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizedLines(c.lines, c.text), c.expected) << toUtf8(c.text);
}

} // namespace
} // namespace pelto::test
