#include "core/document/moodboard/MoodboardPlan.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace moodboardplantest {

using Listing = MoodboardPlan::Listing;

TEST(MoodboardPlan, AddsNewItemsOnceAndRemovesOnlyOnACompleteListing) {
    const NodeID x(1, 7);
    const NodeID low(1, 3);
    const NodeID high(1, 9);
    struct Case {
        const char* label;
        std::vector<std::string> remote;
        Listing listing;
        std::map<std::string, NodeID> present;
        std::set<std::string> seen;
        MoodboardPlan expected;
    };
    const Case cases[] = {
        {"present, seen and repeated items are not added",
         {"a", "b", "a", "c"},
         Listing::partial,
         {{"a", x}},
         {"c"},
         {{"b"}, {}}},
        {"an item that left the board stays while the listing is partial",
         {"a", "b"},
         Listing::partial,
         {{"a", NodeID(1, 1)}, {"gone", x}},
         {},
         {{"b"}, {}}},
        {"an item that left the board goes with a complete listing",
         {"a", "b"},
         Listing::complete,
         {{"a", NodeID(1, 1)}, {"gone", x}},
         {},
         {{"b"}, {x}}},
        {"removals by ascending layer id, not by item id",
         {"kept"},
         Listing::complete,
         {{"a gone", high}, {"b gone", low}, {"kept", x}},
         {},
         {{}, {low, high}}},
        {"an empty complete board removes every layer",
         {},
         Listing::complete,
         {{"a", high}, {"b", low}},
         {"a"},
         {{}, {low, high}}},
        {"a seen item still on the board is neither added nor removed",
         {"s", "t"},
         Listing::complete,
         {},
         {"s"},
         {{"t"}, {}}},
        {"new items keep the board's order",
         {"z", "y", "x"},
         Listing::partial,
         {},
         {},
         {{"z", "y", "x"}, {}}},
    };
    for (const Case& c : cases) {
        const MoodboardPlan plan = MoodboardPlan::make(c.remote, c.listing, c.present, c.seen);
        EXPECT_EQ(plan.add, c.expected.add) << c.label;
        EXPECT_EQ(plan.remove, c.expected.remove) << c.label;
    }
}

} // namespace moodboardplantest
} // namespace pelto
