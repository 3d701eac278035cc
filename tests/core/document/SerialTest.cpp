#include "core/document/tree/Serial.h"
#include "core/document/tree/NodeBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace pelto {
namespace serialtest {

TEST(SerialDeathTest, FirstSerialOfAProcessIsOne) {
    // Only a fresh process can show its first number; the threadsafe style runs this test alone in one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(Serial::next() == 1 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(Serial, BoxesMadeInTurnHaveConsecutiveSerials) {
    const auto first = BasicNodeBox<std::string>::make("a");
    const auto second = BasicNodeBox<std::string>::make("b");
    EXPECT_EQ(second->serial, first->serial + 1);
    EXPECT_EQ(first->node, "a");
    EXPECT_EQ(Serial::next(), second->serial + 1);
}

TEST(Serial, ConcurrentDrawsNeverRepeat) {
    constexpr std::size_t threads = 4, draws = 20000;
    std::vector<std::vector<std::uint64_t>> drawn(threads);
    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 0; t < threads; ++t)
            workers.emplace_back([&drawn, t] {
                drawn[t].reserve(draws);
                for (std::size_t i = 0; i < draws; ++i)
                    drawn[t].push_back(Serial::next());
            });
    }
    std::vector<std::uint64_t> all;
    for (const auto& d : drawn) {
        EXPECT_TRUE(std::is_sorted(d.begin(), d.end())) << "one thread's serials rise";
        all.insert(all.end(), d.begin(), d.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a serial was given out twice";
    EXPECT_EQ(all.back() - all.front() + 1, all.size()) << "no numbers skipped";
}

} // namespace serialtest
} // namespace pelto
