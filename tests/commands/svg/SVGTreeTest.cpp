#include "commands/svg/SVGTree.h"
#include "commands/svg/SVGStyle.h"

#include "SmallStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto::SVGImport {
namespace {

TEST(SVGTree, RecognisesSVGText) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases{
        {"  \n<SVG width=\"10\"></SVG>\n", true},
        {"<?xml version=\"1.0\"?><svg></svg>", true},
        {"<svg/>", false},
        {"see <svg></svg>", false},
        {"<div><svg></svg></div>", true},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSVG(c.text), c.expected) << c.text;
}

TEST(SVGTree, ParsesElementsAttributesAndText) {
    const std::optional<Tree> tree = parseTree(R"svg(
        <svg:svg xmlns:svg="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">
          <svg:linearGradient id="a&amp;b"/>
          <use xlink:href="#a"/>
          <style>rect { fill: red }<![CDATA[ circle { fill: blue } ]]></style>
        </svg:svg>)svg");
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->elements.size(), 4u);
    EXPECT_EQ(tree->root().name, "svg");
    EXPECT_EQ(tree->root().children, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ((*tree)[1].name, "lineargradient");
    EXPECT_EQ((*tree)[1].value("id"), "a&b");
    EXPECT_EQ((*tree)[2].value("xlink:href"), "#a");
    EXPECT_EQ((*tree)[2].value("href"), std::nullopt);
    // Character data outside CDATA only.
    EXPECT_EQ((*tree)[3].text, "rect { fill: red }");
}

TEST(SVGTree, RootMustBeSVGAndBrokenXMLKeepsWhatWasRead) {
    EXPECT_FALSE(parseTree("<html><svg></svg></html>"));
    EXPECT_FALSE(parseTree("not xml at all"));
    EXPECT_FALSE(parseTree("<svg"));
    EXPECT_FALSE(parseTree(""));

    const std::optional<Tree> cut = parseTree("<svg><rect width=\"1\"/><g><circle r=\"2\"/><path d=");
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->elements.size(), 4u);
    EXPECT_EQ(cut->elements[3].name, "circle");
}

TEST(SVGTree, PlainInternalEntitiesAreExpanded) {
    const std::optional<Tree> tree = parseTree(R"svg(<?xml version="1.0"?>
        <!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [
          <!ENTITY ns_svg "http://www.w3.org/2000/svg">
          <!ENTITY red "#ff0000">
        ]>
        <svg xmlns="&ns_svg;"><rect fill="&red;"/></svg>)svg");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->root().value("xmlns"), "http://www.w3.org/2000/svg");
    EXPECT_EQ(tree->elements.at(1).value("fill"), "#ff0000");
}

std::string billionLaughs() {
    std::string dtd = "<!DOCTYPE svg [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
        dtd += "\">\n";
    }
    return dtd + "]>\n<svg><desc>&lol9;</desc></svg>";
}

std::string quadraticBlowup() {
    std::string text = "<!DOCTYPE svg [<!ENTITY a \"" + std::string(4000, 'a') + "\">]><svg><desc>";
    for (int i = 0; i < 1000; ++i)
        text += "&a;";
    return text + "</desc></svg>";
}

std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += i == 0 ? "<svg>" : "<g>";
    for (int i = depth - 1; i >= 0; --i)
        text += i == 0 ? "</svg>" : "</g>";
    return text;
}

std::string manyElements(int count) {
    std::string text = "<svg>";
    for (int i = 1; i < count; ++i)
        text += "<g/>";
    return text + "</svg>";
}

TEST(SVGTree, HostileDocumentsAreRefusedWithAReason) {
    struct Case {
        std::string label;
        std::string text;
        SVGImportError::Case expected;
        std::string message;
    };
    const std::vector<Case> cases{
        {"billion laughs", billionLaughs(), SVGImportError::Case::nestedEntity,
         "The SVG file declares the entity \"lol1\" in terms of other entities, which is not supported."},
        {"external entity",
         "<!DOCTYPE svg [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]><svg><desc>&secret;</desc></svg>",
         SVGImportError::Case::externalEntity,
         "The SVG file declares the external entity \"secret\"; external entities are never read."},
        {"external parameter entity",
         "<!DOCTYPE svg [<!ENTITY % ext SYSTEM 'file:///etc/passwd'> %ext;]><svg/>",
         SVGImportError::Case::externalEntity,
         "The SVG file declares the external entity \"ext\"; external entities are never read."},
        {"public external entity",
         "<!DOCTYPE svg [<!ENTITY x PUBLIC \"-//x//EN\" \"http://127.0.0.1/x\">]><svg/>",
         SVGImportError::Case::externalEntity,
         "The SVG file declares the external entity \"x\"; external entities are never read."},
        {"quadratic blow-up", quadraticBlowup(), SVGImportError::Case::entityExpansion,
         "The SVG file's entities would add more than 1048576 characters to it."},
        {"nesting 100,000 deep", nested(100'000), SVGImportError::Case::tooDeep,
         "The SVG file nests its elements more than 256 levels deep."},
        {"nesting 1,000,000 deep", nested(1'000'000), SVGImportError::Case::tooDeep,
         "The SVG file nests its elements more than 256 levels deep."},
        {"too many elements", manyElements(200'001), SVGImportError::Case::tooManyElements,
         "The SVG file has more than 200000 elements, the most that can be imported."},
    };
    for (const Case& c : cases) {
        try {
            // Whatever the document holds, reading it stays within a worker thread's stack.
            testing::runOnStack(testing::workerStackBytes, [&] { (void)parseTree(c.text); });
            ADD_FAILURE() << c.label << ": accepted";
        } catch (const SVGImportError& e) {
            EXPECT_EQ(e.which(), c.expected) << c.label;
            EXPECT_EQ(std::string(e.what()), c.message) << c.label;
        }
    }
}

TEST(SVGTree, LimitsAreExactBounds) {
    EXPECT_TRUE(parseTree(nested(256)));
    EXPECT_TRUE(parseTree(manyElements(200'000)));
    Limits small;
    small.maxBytes = 10;
    EXPECT_THROW((void)parseTree("<svg></svg>", small), SVGImportError);
    EXPECT_TRUE(parseTree("<svg></svg>"));
}

TEST(SVGStyleSheet, GathersSimpleSelectors) {
    const std::optional<Tree> tree = parseTree(R"svg(<svg>
        <style>rect, .a { fill: red } g .b { fill: blue } /* .c { fill: green } */
          #i { stroke : blue ; stroke-width:2; fill: } :bad { x: y }</style>
        <g><style>rect { fill: lime; opacity: 0.5 } RECT { fill: pink }</style></g>
        <style>/* unterminated .d { fill: red }</style>
        </svg>)svg");
    ASSERT_TRUE(tree);
    const RuleTable rules = parseCSS(*tree);
    RuleTable expected{
        {"rect", {{"fill", "lime"}, {"opacity", "0.5"}}},
        {".a", {{"fill", "red"}}},
        {"#i", {{"stroke", "blue"}, {"stroke-width", "2"}, {"fill", ""}}},
        {":bad", {{"x", "y"}}},
        {"RECT", {{"fill", "pink"}}},
    };
    EXPECT_EQ(rules, expected);
}

Style styleOf(const std::string& svg, std::size_t index) {
    const std::optional<Tree> tree = parseTree(svg);
    EXPECT_TRUE(tree);
    const RuleTable css = parseCSS(*tree);
    // Walks the ancestors' styles down from the root, as the import does.
    std::vector<std::size_t> chain{index};
    while (chain.back() != 0) {
        for (std::size_t i = 0; i < tree->elements.size(); ++i)
            for (std::int32_t child : tree->elements[i].children)
                if (static_cast<std::size_t>(child) == chain.back())
                    chain.push_back(i);
    }
    Style style;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        style = style.inherited(tree->elements[*it], css);
    return style;
}

TEST(SVGCascade, RulesBeatAttributesAndTheStyleAttributeBeatsRules) {
    const std::string sheet =
        "<style>.b { fill: blue } .a { fill: red } #i { fill: lime } rect { fill: gray }"
        " CIRCLE { fill: pink }</style>";
    struct Case {
        std::string label;
        std::string element;
        std::optional<std::string> fill;
    };
    const std::vector<Case> cases{
        {"a later class in the attribute wins", "<rect class=\"a b\"/>", "blue"},
        {"class order in the attribute decides, not in the sheet", "<rect class=\"b  a\"/>", "red"},
        {"an id rule beats classes", "<rect id=\"i\" class=\"a b\"/>", "lime"},
        {"the style attribute beats the id rule", "<rect id=\"i\" style=\"fill: navy\"/>", "navy"},
        {"a rule beats the attribute", "<rect fill=\"white\"/>", "gray"},
        {"an element rule applies", "<rect/>", "gray"},
        {"an upper-case selector never matches", "<circle/>", "black"},
    };
    for (const Case& c : cases) {
        const Style style = styleOf("<svg>" + sheet + c.element + "</svg>", 2);
        EXPECT_EQ(style.fill, c.fill) << c.label;
    }
}

TEST(SVGCascade, PropertiesAreReadAndInherited) {
    const Style style =
        styleOf(R"svg(<svg><g opacity="0.5" fill-opacity="0.25" stroke-width="3" display="inline">
        <path style="fill:red;;stroke : blue; stroke-linecap: round; stroke-linejoin:bevel;
                     stroke-dasharray: 4, 2; fill-rule: evenodd" />
        </g></svg>)svg",
                2);
    EXPECT_EQ(style.fill, "red");
    EXPECT_EQ(style.stroke, "blue");
    EXPECT_EQ(style.opacity, 1);
    EXPECT_EQ(style.fillOpacity, 0.25);
    EXPECT_EQ(style.strokeWidth, 3);
    EXPECT_EQ(style.cap, StrokeCap::round);
    EXPECT_EQ(style.join, StrokeJoin::bevel);
    EXPECT_EQ(style.dashes, (std::vector<double>{4, 2}));
    EXPECT_TRUE(style.evenOdd);
    EXPECT_TRUE(style.display);

    struct Case {
        std::string attributes;
        double fillOpacity;
        double strokeWidth;
        bool display;
    };
    const std::vector<Case> cases{
        {"fill-opacity=\"50%\" stroke-width=\"2pt\"", 1, 1, true},
        {"stroke-width=\"2px\"", 1, 2, true},
        {"stroke-width=\"nan\" fill-opacity=\"inf\"", 1, 1, true},
        {"stroke-width=\"1e999\" fill-opacity=\"-1e999\"", 1, 1, true},
        {"fill-opacity=\" 0.5\"", 1, 1, true},
        {"display=\"none\"", 1, 1, false},
        {"visibility=\"hidden\"", 1, 1, false},
        {"visibility=\"visible\"", 1, 1, true},
    };
    for (const Case& c : cases) {
        const Style s = styleOf("<svg><rect " + c.attributes + "/></svg>", 1);
        EXPECT_EQ(s.fillOpacity, c.fillOpacity) << c.attributes;
        EXPECT_EQ(s.strokeWidth, c.strokeWidth) << c.attributes;
        EXPECT_EQ(s.display, c.display) << c.attributes;
    }
    // Nothing shows an element inside a hidden one again.
    EXPECT_FALSE(styleOf("<svg><g display=\"none\"><rect display=\"inline\"/></g></svg>", 2).display);
}

} // namespace
} // namespace pelto::SVGImport
