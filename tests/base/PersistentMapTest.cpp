#include "base/PersistentMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace pelto {
namespace persistentmaptest {

using Map = PersistentMap<int, std::string>;
using Model = std::map<int, std::string>;

// Same size and entries in the same order, walked forwards and backwards.
::testing::AssertionResult sameEntries(const Map& map, const Model& model) {
    if (map.size() != model.size() || map.empty() != model.empty())
        return ::testing::AssertionFailure() << "size " << map.size() << ", expected " << model.size();
    if (!std::equal(map.begin(), map.end(), model.begin(), model.end()))
        return ::testing::AssertionFailure() << "entries differ walking forwards";
    if (!std::equal(std::make_reverse_iterator(map.end()), std::make_reverse_iterator(map.begin()),
                    model.rbegin(), model.rend()))
        return ::testing::AssertionFailure() << "entries differ walking backwards";
    return ::testing::AssertionSuccess();
}

// Lookups and bounds agree at each key of [from, to].
::testing::AssertionResult sameLookups(const Map& map, const Model& model, int from, int to) {
    for (int key = from; key <= to; ++key) {
        const auto found = map.find(key);
        const auto expected = model.find(key);
        if ((found == map.end()) != (expected == model.end()) || map.contains(key) != model.contains(key) ||
            map.count(key) != model.count(key) || (found != map.end() && *found != *expected))
            return ::testing::AssertionFailure() << "find " << key;
        const auto bound = [&](auto mine, auto theirs) {
            return mine == map.end() ? theirs == model.end() : theirs != model.end() && *mine == *theirs;
        };
        if (!bound(map.lower_bound(key), model.lower_bound(key)) ||
            !bound(map.upper_bound(key), model.upper_bound(key)))
            return ::testing::AssertionFailure() << "bounds of " << key;
    }
    return ::testing::AssertionSuccess();
}

// Every write member, applied alike to the map and its model.
enum class Op { subscript, writeAt, insertOrAssign, tryEmplace, emplace, insert, erase, clear };

void apply(Op op, int key, const std::string& value, Map& map, Model& model) {
    switch (op) {
    case Op::subscript:
        map[key] += value;
        model[key] += value;
        break;
    case Op::writeAt:
        if (model.contains(key)) {
            map.at(key) = value;
            model.at(key) = value;
        } else {
            EXPECT_THROW(map.at(key), std::out_of_range);
        }
        break;
    case Op::insertOrAssign:
        EXPECT_EQ(map.insert_or_assign(key, value).second, model.insert_or_assign(key, value).second);
        break;
    case Op::tryEmplace: {
        const auto [at, made] = map.try_emplace(key, value);
        EXPECT_EQ(made, model.try_emplace(key, value).second);
        EXPECT_EQ(at->first, key);
        break;
    }
    case Op::emplace:
        EXPECT_EQ(map.emplace(key, value).second, model.emplace(key, value).second);
        break;
    case Op::insert: {
        const auto [at, made] = map.insert({key, value});
        EXPECT_EQ(made, model.insert({key, value}).second);
        EXPECT_EQ(*at, *model.find(key));
        break;
    }
    case Op::erase:
        EXPECT_EQ(map.erase(key), model.erase(key));
        break;
    case Op::clear:
        map.clear();
        model.clear();
        break;
    }
}

struct Sequence {
    const char* name;
    int startSize; // entries put in before the random steps, in key order
    int keyRange;  // keys are drawn from [0, keyRange)
    int steps;
    int eraseShare;       // percent of writes that erase, to grow or shrink the map
    std::size_t versions; // the most versions alive at once
    std::uint32_t seed;
};

// Random sequences of copies and writes on any version: each version must read as its own model after
// every step (so a write never shows in a copy, nor a copy's write in the original), and equality of
// any two versions must match their models'.
TEST(PersistentMap, RandomCopiesAndWritesReadLikeStdMap) {
    const Sequence sequences[] = {
        {"empty and small", 0, 8, 400, 40, 12, 1},
        {"one chunk to a few", 0, 200, 1500, 30, 12, 2},
        {"large, mostly writes", 3000, 4000, 2000, 20, 12, 3},
        {"large, shrinking to empty", 1500, 1500, 8000, 95, 3, 4},
        {"growing from the middle", 0, 5000, 4000, 5, 6, 5},
    };
    constexpr Op ops[] = {Op::subscript,  Op::writeAt, Op::insertOrAssign,
                          Op::tryEmplace, Op::emplace, Op::insert};
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        std::mt19937 random(s.seed);
        const auto pick = [&](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
        std::vector<std::pair<Map, Model>> versions(1);
        for (int key = 0; key < s.startSize; ++key) {
            versions[0].first.try_emplace(key, std::to_string(key));
            versions[0].second.try_emplace(key, std::to_string(key));
        }
        for (int step = 0; step < s.steps; ++step) {
            const std::size_t v = static_cast<std::size_t>(pick(static_cast<int>(versions.size())));
            if (pick(10) == 0) {
                // A copy, in place of another version once there are enough, so that sharing goes on.
                if (versions.size() < s.versions)
                    versions.push_back(versions[v]);
                else
                    versions[static_cast<std::size_t>(pick(static_cast<int>(versions.size())))] = versions[v];
                continue;
            }
            const int key = pick(s.keyRange);
            const Op op = pick(s.steps) == 0         ? Op::clear
                          : pick(100) < s.eraseShare ? Op::erase
                                                     : ops[pick(std::size(ops))];
            apply(op, key, "v" + std::to_string(step), versions[v].first, versions[v].second);
            // Lookups around the key after every step; the whole map and equality with another version
            // now and then, as walks of large maps are long.
            const auto& [map, model] = versions[v];
            ASSERT_TRUE(sameLookups(map, model, key - 2, key + 2)) << "step " << step;
            if (step % 50 == 0 || s.keyRange < 300) {
                ASSERT_TRUE(sameEntries(map, model)) << "step " << step;
                ASSERT_TRUE(sameLookups(map, model, -1, s.keyRange)) << "step " << step;
            }
            if (step % 5 == 0 || s.keyRange < 300) {
                const auto& [otherMap, otherModel] =
                    versions[static_cast<std::size_t>(pick(static_cast<int>(versions.size())))];
                ASSERT_EQ(map == otherMap, model == otherModel) << "step " << step;
            }
        }
        for (const auto& [map, model] : versions) {
            EXPECT_TRUE(sameEntries(map, model));
            EXPECT_TRUE(sameLookups(map, model, -1, s.keyRange));
        }
    }
}

TEST(PersistentMap, CopiesShareEveryEntryTheyDidNotWrite) {
    Map original;
    for (int key = 0; key < 1000; ++key)
        original.try_emplace(key, std::to_string(key));
    Map copy = original;
    EXPECT_TRUE(copy.sharesStorageWith(original));

    // Reads, a missing key's erase and an existing key's try_emplace or emplace write nothing.
    (void)copy.find(5);
    (void)std::as_const(copy).at(5);
    EXPECT_EQ(copy.erase(5000), 0u);
    EXPECT_FALSE(copy.try_emplace(5, "x").second);
    EXPECT_FALSE(copy.emplace(5, "x").second);
    EXPECT_TRUE(copy.sharesStorageWith(original));

    copy[500] = "renamed";
    EXPECT_FALSE(copy.sharesStorageWith(original));
    EXPECT_EQ(original.at(500), "500");
    for (int key = 0; key < 1000; ++key) {
        if (key != 500) {
            EXPECT_EQ(&copy.find(key)->second, &original.find(key)->second) << key;
        }
    }
    EXPECT_NE(&copy.find(500)->second, &original.find(500)->second);
    EXPECT_NE(copy, original);

    // A sole holder writes its entries in place.
    const std::string* written = &copy.find(500)->second;
    copy.insert_or_assign(500, "again");
    copy.at(500) += "!";
    EXPECT_EQ(&copy.find(500)->second, written);
    EXPECT_EQ(copy.at(500), "again!");

    // Writing the old value back makes them equal again, though not shared.
    copy[500] = "500";
    EXPECT_EQ(copy, original);
    EXPECT_FALSE(copy.sharesStorageWith(original));
}

// A full chunk split by an insert at each place in it, alone in the map or after another, with a
// copy holding it or not: the iterator returned is the new entry's, and walking on from it gives the
// rest in order.
TEST(PersistentMap, InsertIntoAFullChunkReturnsTheNewEntry) {
    const int full = static_cast<int>(Map::maxChunk);
    for (const int ahead : {0, full}) {
        for (const bool copied : {false, true}) {
            for (int place = 0; place <= full; ++place) {
                SCOPED_TRACE(::testing::Message()
                             << ahead << " ahead, place " << place << (copied ? ", copied" : ""));
                Map map;
                Model model;
                for (int i = 0; i < ahead + full; ++i) { // in key order: full chunks
                    map.try_emplace(2 * i, "");
                    model.try_emplace(2 * i, "");
                }
                const Map copy = copied ? map : Map();
                const int key = 2 * (ahead + place) - 1;
                const auto [at, made] = map.try_emplace(key, "new");
                model.try_emplace(key, "new");
                ASSERT_TRUE(made);
                ASSERT_EQ(at->first, key);
                EXPECT_TRUE(std::equal(at, map.end(), model.find(key), model.end()));
                EXPECT_EQ(copy.size(), copied ? model.size() - 1 : 0);
            }
        }
    }
}

TEST(PersistentMap, ChunksStayFullAndFew) {
    struct Fill {
        const char* name;
        std::function<int(int)> key; // the key put in at step i
    };
    const int count = 10'000;
    const Fill fills[] = {
        {"ascending", [](int i) { return i; }},
        {"descending", [&](int i) { return count - i; }},
        {"scattered", [](int i) { return static_cast<int>((static_cast<std::int64_t>(i) * 7919) % 10'007); }},
    };
    for (const Fill& fill : fills) {
        SCOPED_TRACE(fill.name);
        Map map;
        for (int i = 0; i < count; ++i)
            map.try_emplace(fill.key(i), "");
        // In key order, only the chunk at the growing end is short; scattered keys leave chunks half
        // full at worst.
        const std::size_t bound =
            fill.name == std::string("scattered") ? 2 * count / Map::maxChunk + 2 : count / Map::maxChunk + 2;
        EXPECT_LE(map.chunkCount(), bound);
        // Erasing most entries at random merges chunks: only the first and the last may be short.
        std::mt19937 random(7);
        for (int i = 0; i < count * 9 / 10; ++i)
            map.erase(std::uniform_int_distribution<int>(0, count + 10)(random));
        EXPECT_LE(map.chunkCount(), map.size() / Map::minChunk + 2);
    }
}

TEST(PersistentMap, OrdersByItsComparator) {
    const PersistentMap<std::string, int, std::greater<std::string>> map{{"a", 1}, {"c", 3}, {"b", 2}};
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(map.key_comp()("b", "a"));
    EXPECT_EQ(map.lower_bound("bb")->first, "b");
}

} // namespace persistentmaptest
} // namespace pelto
