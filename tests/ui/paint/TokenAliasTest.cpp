#include "ui/paint/TokenAliasPicker.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"

#include <gtest/gtest.h>

namespace pelto {
namespace {

struct Tokens {
    Document doc;
    std::string collection = addCollection(doc, "Theme");
    std::string mode = collection_()->defaultMode;

    const VariableCollection* collection_() const { return pelto::collection(doc, collection); }
    std::string color(const std::string& name, RGBA c = {1, 0, 0, 1}) {
        return *addVariable(doc, name, collection, VariableType::color, VariableValue::makeColor(c));
    }
    /// Writes the alias straight into the table: the document's own setter refuses chains past its
    /// resolver's depth, which these cases need.
    void alias(const std::string& from, const std::string& to) {
        Variable v = doc.variables.get().at(from);
        v.valuesByMode[mode] = VariableValue::makeAlias(to);
        doc.variables.write().insert_or_assign(from, v);
    }
    std::vector<std::string> ids(const std::vector<TokenAlias::Candidate>& list) const {
        std::vector<std::string> out;
        for (const auto& c : list) {
            out.push_back(c.id);
        }
        return out;
    }
};

TEST(TokenAlias, ChainsBackToTheTokenAreNeverOffered) {
    Tokens t;
    const std::string token = t.color("T");
    const std::string a = t.color("A");
    const std::string b = t.color("B");
    const std::string c = t.color("C");
    const std::string free = t.color("Free");
    t.alias(a, b);
    t.alias(b, token);
    t.alias(c, a);
    EXPECT_TRUE(TokenAlias::pointsBack(a, token, t.mode, t.doc));
    EXPECT_TRUE(TokenAlias::pointsBack(c, token, t.mode, t.doc));
    EXPECT_EQ(t.ids(TokenAlias::candidates(t.doc, token, t.mode)), std::vector<std::string>{free});
    (void)b;
}

TEST(TokenAlias, SixteenDeepIsRefusedFifteenOffered) {
    for (const int depth : {15, 16}) {
        Tokens t;
        const std::string token = t.color("T");
        std::vector<std::string> chain;
        for (int i = 0; i <= depth; ++i) {
            chain.push_back(t.color("N" + std::to_string(i)));
        }
        for (int i = 0; i < depth; ++i) {
            t.alias(chain[std::size_t(i)], chain[std::size_t(i + 1)]);
        }
        EXPECT_EQ(TokenAlias::pointsBack(chain.front(), token, t.mode, t.doc), depth == 16) << depth;
    }
}

TEST(TokenAlias, OrderGroupsAndTheListHeight) {
    Tokens t;
    const std::string token = t.color("T");
    t.color("Brand/Blue/500");
    t.color("Brand/Blue/600");
    t.color("/Blue//500/");
    t.color("///");
    t.doc.variables.write().insert_or_assign("V:x10",
                                             Variable("V:x10", "Color 10", "C:none", VariableType::color));
    t.doc.variables.write().insert_or_assign("V:x2",
                                             Variable("V:x2", "color 2", "C:none", VariableType::color));
    t.doc.variables.write().insert_or_assign("V:n",
                                             Variable("V:n", "Number", "C:none", VariableType::number));
    const auto list = TokenAlias::candidates(t.doc, token, t.mode);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].name, "500");
    EXPECT_EQ(list[0].group, "Brand / Blue");
    EXPECT_EQ(list[1].name, "600");
    EXPECT_EQ(list[2].name, "500");
    EXPECT_EQ(list[2].group, "Blue");
    EXPECT_EQ(list[3].name, "///");
    EXPECT_EQ(list[3].group, "");
    EXPECT_EQ(list[4].id, "V:x2") << "Color 2 before Color 10, case ignored";
    EXPECT_EQ(list[5].id, "V:x10");
    EXPECT_FALSE(list[5].color.has_value()) << "a token without a colour is still listed";

    EXPECT_EQ(t.ids(TokenAlias::filter(list, "blue 5")).size(), 2u) << "the query spans group and name";
    EXPECT_EQ(TokenAlias::filter(list, "  ").size(), list.size());

    std::vector<TokenAlias::Candidate> twelve(12);
    EXPECT_EQ(TokenAlias::listHeight(twelve), 320);
    EXPECT_EQ(TokenAlias::listHeight(std::vector<TokenAlias::Candidate>(3)), 3 * 32 + 16);
}

TEST(TokenAlias, KeyboardAndDetach) {
    Tokens t;
    const std::string token = t.color("T");
    const std::string a = t.color("A", {0, 1, 0, 1});
    const std::string b = t.color("B");
    const auto list = TokenAlias::candidates(t.doc, token, t.mode);
    EXPECT_EQ(TokenAlias::move(list, std::nullopt, 1), a);
    EXPECT_EQ(TokenAlias::move(list, std::nullopt, -1), b);
    EXPECT_EQ(TokenAlias::move(list, a, -1), a) << "the first row stays first";
    EXPECT_EQ(TokenAlias::move(list, std::string("V:gone"), 1), a);

    const auto detached = TokenAlias::detach(t.doc, token, t.mode, a);
    ASSERT_TRUE(detached.has_value());
    EXPECT_EQ(*detached, VariableValue::makeColor({0, 1, 0, 1}));
    EXPECT_FALSE(TokenAlias::detach(t.doc, token, t.mode, std::string("V:gone")).has_value());
    EXPECT_TRUE(TokenAlias::candidates(t.doc, "V:gone", t.mode).empty());
}

} // namespace
} // namespace pelto
