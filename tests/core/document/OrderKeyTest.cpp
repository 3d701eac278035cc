#include "core/document/tree/OrderKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace pelto {
namespace orderkeytest {

using Bound = std::optional<std::string_view>;
constexpr Bound open = std::nullopt;

const std::string z26 = "z" + std::string(26, 'z');
const std::string z26z = z26 + "z";
const std::string aAlmostSmallest = "A" + std::string(25, '0') + "1";
const std::string smallestAndOne = std::string(OrderKey::smallestInteger) + "1";

std::string describe(Bound b) {
    return b ? "\"" + std::string(*b) + "\"" : "open";
}

std::string describe(const std::vector<std::string>& keys) {
    std::string out = "[";
    for (const auto& k : keys)
        out += (out.size() > 1 ? ", " : "") + k;
    return out + "]";
}

TEST(OrderKey, BetweenGivesTheDocumentedKeys) {
    struct Case {
        Bound lower, upper;
        std::string expected;
    };
    const Case cases[] = {
        {open, open, "a0"},
        {"a0", open, "a1"},
        {"az", open, "b00"},
        {open, "a0", "Zz"},
        {"a0", "a1", "a0V"},
        {"a0", "a0V", "a0G"},
        {"a0V", "a1", "a0l"},
        {"a0", "a01", "a00V"},
        {"Zz", "a0", "ZzV"},
        {"Zz", "a1", "a0"},
        {open, "a0V", "a0"},
        {open, "Zz", "Zy"},
        {open, "Z0", "Yzz"},
        {"Yzz", open, "Z0"},
        // An upper bound that does not lie above the lower one is dropped.
        {"a1", "a0", "a2"},
        {"a1", "a1", "a2"},
        // Invalid bounds count as open.
        {"x", open, "a0"},
        {"a00", "a2", "a1"},
        {"a1", "b0", "a2"},
        {std::string_view(OrderKey::smallestInteger), "a0", "Zz"},
        // Past the largest integer part the key grows a fraction instead.
        {z26, open, z26 + "V"},
        {z26z, open, z26z + "V"},
        // Below the smallest integer part likewise.
        {open, smallestAndOne, std::string(OrderKey::smallestInteger) + "0V"},
    };
    for (const auto& c : cases) {
        const std::string key = OrderKey::between(c.lower, c.upper);
        EXPECT_EQ(key, c.expected) << "between " << describe(c.lower) << " and " << describe(c.upper);
    }
}

TEST(OrderKey, BetweenBelowTheIntegerNextToTheSmallestStaysValid) {
    // Decrementing "A0…01" lands on the smallest integer part, which is no key by itself.
    const std::string key = OrderKey::between(open, aAlmostSmallest);
    EXPECT_TRUE(OrderKey::isValid(key)) << key;
    EXPECT_TRUE(OrderKey::less(key, aAlmostSmallest)) << key;
    EXPECT_EQ(key, std::string(OrderKey::smallestInteger) + "V");

    const auto many = OrderKey::keys(open, aAlmostSmallest, 5);
    for (const auto& k : many)
        EXPECT_TRUE(OrderKey::isValid(k)) << describe(many);
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end())) << describe(many);
}

TEST(OrderKey, KeysGivesTheDocumentedRuns) {
    struct Case {
        Bound lower, upper;
        std::int64_t count;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {open, open, 3, {"a0", "a1", "a2"}},
        {open, "a0", 2, {"Zy", "Zz"}},
        {"a0", "a1", 3, {"a0G", "a0V", "a0l"}},
        {"a0", "a1", 1, {"a0V"}},
        {open, open, 0, {}},
        {open, open, -4, {}},
        {"ay", open, 3, {"az", "b00", "b01"}},
        {"a1", "a0", 2, {"a2", "a3"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrderKey::keys(c.lower, c.upper, c.count), c.expected)
            << c.count << " keys between " << describe(c.lower) << " and " << describe(c.upper);
    }
}

TEST(OrderKey, IncrementAndDecrementCrossHeads) {
    struct Case {
        std::string integer;
        std::optional<std::string> next, previous;
    };
    const Case cases[] = {
        {"a0", "a1", "Zz"},
        {"Zz", "a0", "Zy"},
        {"a9", "aA", "a8"},
        {"az", "b00", "ay"},
        {"b00", "b01", "az"},
        {"Z0", "Z1", "Yzz"},
        {"Yzz", "Z0", "Yzy"},
        {z26, std::nullopt, "z" + std::string(25, 'z') + "y"},
        {std::string(OrderKey::smallestInteger), aAlmostSmallest, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrderKey::increment(c.integer), c.next) << "increment " << c.integer;
        EXPECT_EQ(OrderKey::decrement(c.integer), c.previous) << "decrement " << c.integer;
    }
}

TEST(OrderKey, IncrementAndDecrementAreInverseOverAHeadChange) {
    // Walk across every head from "Y" up to "c": each step is one up, and stepping back returns.
    std::string integer = "Yzy";
    for (int step = 0; step < 62 * 62 * 5; ++step) {
        const auto next = OrderKey::increment(integer);
        ASSERT_TRUE(next) << integer;
        ASSERT_TRUE(OrderKey::less(integer, *next)) << integer << " then " << *next;
        ASSERT_TRUE(OrderKey::isValid(*next)) << *next;
        ASSERT_EQ(OrderKey::decrement(*next), integer) << "back from " << *next;
        integer = *next;
    }
    EXPECT_EQ(integer.front(), 'c');
}

TEST(OrderKey, ValidityRules) {
    struct Case {
        std::string key;
        bool valid;
    };
    const Case cases[] = {
        {"a0", true},
        {"b00", true},
        {"Z0", true},
        {"a0V", true},
        {aAlmostSmallest, true},
        {std::string(OrderKey::smallestInteger) + "1", true},
        {z26, true},
        {"", false},
        {"a", false},
        {"b0", false},
        {"a00", false},
        {"a0V0", false},
        {"a0-", false},
        {"a0 ", false},
        {"0a", false},
        {"-a0", false},
        {"a\xc3\xa9", false},
        {std::string(OrderKey::smallestInteger), false},
        {std::string(OrderKey::smallestInteger) + "0", false},
        {std::string("a\0", 2), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderKey::isValid(c.key), c.valid) << "\"" << c.key << "\"";
}

TEST(OrderKey, LessIsByteOrder) {
    struct Case {
        std::string a, b;
        bool less;
    };
    const Case cases[] = {
        {"a0", "a1", true}, {"a1", "a0", false},      {"a0", "a0", false}, {"a0", "a0V", true},
        {"Zz", "a0", true}, {"a\x7f", "a\x80", true}, {"", "a0", true},    {"b00", "az", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderKey::less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(OrderKey, MidpointOfFractions) {
    struct Case {
        std::string a;
        std::optional<std::string> b;
        std::string expected;
    };
    const Case cases[] = {
        {"", std::nullopt, "V"},   {"", "V", "G"},   {"V", std::nullopt, "l"}, {"", "1", "0V"},
        {"z", std::nullopt, "zV"}, {"1", "2", "1V"}, {"11", "12", "11V"},      {"1", "1V", "1G"},
        {"", "01", "00V"},         {"y", "z", "yV"}, {"0V", "1", "0l"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string_view> b = c.b ? std::optional<std::string_view>(*c.b) : std::nullopt;
        EXPECT_EQ(OrderKey::midpoint(c.a, b), c.expected) << c.a << " .. " << (c.b ? *c.b : "open");
    }
}

TEST(OrderKey, Split) {
    struct Case {
        std::string key, integer, fraction;
    };
    const Case cases[] = {
        {"a0", "a0", ""},     {"a0V", "a0", "V"},      {"b00x", "b00", "x"},
        {"Yzz1", "Yzz", "1"}, {z26 + "12", z26, "12"},
    };
    for (const auto& c : cases) {
        const auto [integer, fraction] = OrderKey::split(c.key);
        EXPECT_EQ(integer, c.integer) << c.key;
        EXPECT_EQ(fraction, c.fraction) << c.key;
    }
}

TEST(OrderKey, LongestIncreasingRunMarksOneChain) {
    struct Case {
        std::vector<std::string> keys;
        std::vector<bool> kept;
    };
    const Case cases[] = {
        {{}, {}},
        {{"a0"}, {true}},
        {{"a0", "a5", "a2", "a3"}, {true, false, true, true}},
        {{"a0", "a0", "a0"}, {false, false, true}},
        {{"x", "a0", "", "a1"}, {false, true, false, true}},
        {{"x", "y"}, {false, false}},
        {{"a3", "a2", "a1"}, {false, false, true}},
        {{"a1", "a00", "a2"}, {true, false, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderKey::longestIncreasingRun(c.keys), c.kept) << describe(c.keys);
}

TEST(OrderKey, RepairKeepsOrderedListsAndMendsOthers) {
    using OrderKey::RepairMode;
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::vector<NodeID> ids;
        RepairMode mode;
        std::optional<std::vector<std::string>> expected;
    };
    const NodeID one(1), two(2), three(3);
    const Case cases[] = {
        {"empty", {}, {}, RepairMode::strict, std::nullopt},
        {"single valid", {"a0"}, {one}, RepairMode::strict, std::nullopt},
        {"single invalid", {"a"}, {one}, RepairMode::strict, std::vector<std::string>{"a0"}},
        {"ascending", {"Zz", "a0", "a0V"}, {three, one, two}, RepairMode::strict, std::nullopt},
        {"equal keys, ids ascend, lenient",
         {"a0", "a0", "a0"},
         {one, two, three},
         RepairMode::lenient,
         std::nullopt},
        {"equal keys, strict",
         {"a0", "a0", "a0"},
         {one, two, three},
         RepairMode::strict,
         std::vector<std::string>{"Zy", "Zz", "a0"}},
        {"equal keys, ids descend",
         {"a0", "a0"},
         {two, one},
         RepairMode::lenient,
         std::vector<std::string>{"Zz", "a0"}},
        {"equal keys, ids missing",
         {"a0", "a0"},
         {one},
         RepairMode::lenient,
         std::vector<std::string>{"Zz", "a0"}},
        {"one out of place",
         {"a0", "a5", "a2", "a3"},
         {one, two, three, NodeID(4)},
         RepairMode::strict,
         std::vector<std::string>{"a0", "a1", "a2", "a3"}},
        {"all invalid",
         {"", "x", "a00", "b0"},
         {},
         RepairMode::strict,
         std::vector<std::string>{"a0", "a1", "a2", "a3"}},
        {"invalid at the end",
         {"a0", "a1", "?"},
         {},
         RepairMode::lenient,
         std::vector<std::string>{"a0", "a1", "a2"}},
        {"invalid between",
         {"a0", "?", "?", "a1"},
         {},
         RepairMode::lenient,
         std::vector<std::string>{"a0", "a0G", "a0V", "a1"}},
        {"descending",
         {"a3", "a2", "a1"},
         {},
         RepairMode::strict,
         std::vector<std::string>{"Zz", "a0", "a1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderKey::repair(c.keys, c.ids, c.mode), c.expected) << c.name;
}

// Random bounds drawn from keys made earlier, so that long fractions and far integer parts appear.
TEST(OrderKey, RandomBoundsGiveValidKeysStrictlyBetween) {
    std::mt19937_64 rng(0x5EED'0D0E);
    std::vector<std::string> pool = {"a0", "Zz", "b00", "a0V", aAlmostSmallest, z26, "Yzz1", "az"};
    for (int round = 0; round < 4000; ++round) {
        const auto pick = [&]() -> Bound {
            if (rng() % 8 == 0)
                return open;
            return std::string_view(pool[rng() % pool.size()]);
        };
        Bound lower = pick(), upper = pick();
        if (lower && upper && !OrderKey::less(*lower, *upper))
            std::swap(lower, upper);
        if (lower && upper && *lower == *upper)
            upper = open;
        const auto count = static_cast<std::int64_t>(rng() % 6);
        const auto made = OrderKey::keys(lower, upper, count);
        const std::string where = describe(lower) + " .. " + describe(upper) + " -> " + describe(made);
        ASSERT_EQ(made.size(), static_cast<std::size_t>(count)) << where;
        for (std::size_t i = 0; i < made.size(); ++i) {
            ASSERT_TRUE(OrderKey::isValid(made[i])) << where;
            ASSERT_TRUE(!lower || OrderKey::less(*lower, made[i])) << where;
            ASSERT_TRUE(!upper || OrderKey::less(made[i], *upper)) << where;
            ASSERT_TRUE(i == 0 || OrderKey::less(made[i - 1], made[i])) << where;
        }
        const std::string one = OrderKey::between(lower, upper);
        ASSERT_TRUE(OrderKey::isValid(one)) << where;
        ASSERT_TRUE(!lower || OrderKey::less(*lower, one)) << where << " / " << one;
        ASSERT_TRUE(!upper || OrderKey::less(one, *upper)) << where << " / " << one;
        if (pool.size() < 3000)
            pool.insert(pool.end(), made.begin(), made.end());
    }
}

// Inserting again and again at one place must keep keys short: about one byte per six insertions.
TEST(OrderKey, RepeatedInsertionGrowsKeysSlowly) {
    std::string lower = "a0", upper = "a1";
    for (int i = 0; i < 120; ++i)
        upper = OrderKey::between(lower, upper);
    EXPECT_LE(upper.size(), 2u + 120 / 5) << upper;
    std::string last(OrderKey::first);
    for (int i = 0; i < 61; ++i)
        last = OrderKey::between(last, open);
    EXPECT_EQ(last, "az");
}

// The length of the longest strictly increasing run of valid keys, by the quadratic method.
std::size_t longestRunLength(const std::vector<std::string>& keys) {
    std::vector<std::size_t> best(keys.size(), 0);
    std::size_t overall = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!OrderKey::isValid(keys[i]))
            continue;
        best[i] = 1;
        for (std::size_t j = 0; j < i; ++j)
            if (best[j] > 0 && OrderKey::less(keys[j], keys[i]))
                best[i] = std::max(best[i], best[j] + 1);
        overall = std::max(overall, best[i]);
    }
    return overall;
}

TEST(OrderKey, RandomRepairKeepsALongestRunAndSorts) {
    std::mt19937_64 rng(42);
    const std::vector<std::string> alphabet = {"a0", "a1",  "a2", "a0V", "Zz", "b00",
                                               "a",  "a00", "",   "a0-", "az"};
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> keys(rng() % 12);
        std::vector<NodeID> ids(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            keys[i] = alphabet[rng() % alphabet.size()];
            ids[i] = NodeID(rng() % 5);
        }
        const auto mode = rng() % 2 ? OrderKey::RepairMode::strict : OrderKey::RepairMode::lenient;
        const auto repaired = OrderKey::repair(keys, ids, mode);
        if (!repaired)
            continue;
        ASSERT_EQ(repaired->size(), keys.size()) << describe(keys);
        std::size_t unchanged = 0;
        const auto kept = OrderKey::longestIncreasingRun(keys);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            ASSERT_TRUE(OrderKey::isValid((*repaired)[i])) << describe(keys) << " -> " << describe(*repaired);
            ASSERT_TRUE(i == 0 || OrderKey::less((*repaired)[i - 1], (*repaired)[i]))
                << describe(keys) << " -> " << describe(*repaired);
            if (kept[i]) {
                ASSERT_EQ((*repaired)[i], keys[i]) << describe(keys);
                ++unchanged;
            }
        }
        ASSERT_EQ(unchanged, longestRunLength(keys)) << describe(keys);
    }
}

} // namespace orderkeytest
} // namespace pelto
