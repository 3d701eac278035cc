#include "core/model/StarterTheme.h"

#include <gtest/gtest.h>

#include <set>

namespace pelto {
namespace starterthemetest {

const StarterTheme::Token* find(std::string_view name) {
    for (const auto& token : StarterTheme::tokens())
        if (token.name == name)
            return &token;
    return nullptr;
}

TEST(StarterTheme, HoldsTheNinetySevenTokensInOrder) {
    const auto& tokens = StarterTheme::tokens();
    ASSERT_EQ(tokens.size(), 97u);
    EXPECT_EQ(tokens.front(),
              (StarterTheme::Token{TokenCategory::color, "color-gray-50",
                                   VariableValue::makeColor({250 / 255.0, 250 / 255.0, 250 / 255.0, 1})}));
    EXPECT_EQ(tokens[21].name, "color-blue-950");
    EXPECT_EQ(display(TokenCategory::color, tokens[21].value), "172554");
    EXPECT_EQ(tokens.back(),
              (StarterTheme::Token{TokenCategory::motion, "motion-slow", VariableValue::makeNumber(300)}));
    EXPECT_EQ(&StarterTheme::tokens(), &tokens) << "built once and shared";
}

TEST(StarterTheme, EveryTokenFitsItsCategory) {
    std::set<std::string> names;
    std::size_t previous = 0;
    for (const auto& token : StarterTheme::tokens()) {
        const std::string start = std::string(prefix(token.category)) + "-";
        EXPECT_EQ(token.name.rfind(start, 0), 0u) << token.name;
        EXPECT_EQ(token.value.type(), type(token.category)) << token.name;
        EXPECT_TRUE(names.insert(token.name).second) << token.name << " twice";
        const auto index = static_cast<std::size_t>(token.category);
        EXPECT_GE(index, previous) << token.name << ": categories come in declaration order";
        previous = index;
        if (const RGBA* c = token.value.colorValue()) {
            EXPECT_EQ(c->a, 1) << token.name;
        }
    }
}

TEST(StarterTheme, SampledValues) {
    const struct {
        const char* name;
        std::string shown; // as the token editor shows it
    } cases[] = {
        {"color-gray-500", "737373"},
        {"color-blue-500", "3B82F6"},
        {"color-gray-950", "0A0A0A"},
        {"opacity-25", "25%"},
        {"radius-2xl", "16"},
        {"spacing-3xs", "4"},
        {"container-7xl", "1280"},
        {"breakpoint-2xl", "1536"},
        {"font-serif", "Georgia"},
        {"font-mono", "Menlo"},
        {"font-weight-semibold", "600"},
        {"text-base", "16"},
        {"text-9xl", "128"},
        {"leading-snug", "137.5%"},
        {"leading-relaxed", "162.5%"},
        {"tracking-tighter", "-5%"},
        {"tracking-tight", "-2.5%"},
        {"motion-fast", "150ms"},
    };
    for (const auto& c : cases) {
        const StarterTheme::Token* token = find(c.name);
        ASSERT_NE(token, nullptr) << c.name;
        EXPECT_EQ(display(token->category, token->value), c.shown) << c.name;
    }
}

} // namespace starterthemetest
} // namespace pelto
