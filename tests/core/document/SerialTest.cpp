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

// A box's memory is reused for the next box once the last holder lets go, on whichever thread that
// is. Each case frees some of the boxes (fewer than, as many as and more than a thread keeps) on a
// thread that then makes new ones, and on the main thread after that thread ended; every box still
// held must keep its own value and serial.
TEST(Serial, BoxesMadeInFreedBoxMemoryKeepTheirOwnValues) {
    using Box = BasicNodeBox<std::string>;
    for (const std::size_t freed : {std::size_t{1}, std::size_t{8}, std::size_t{40}}) {
        SCOPED_TRACE(freed);
        std::vector<Box::Ptr> kept;
        std::vector<Box::Ptr> released;
        for (std::size_t i = 0; i < freed + 3; ++i)
            (i < freed ? released : kept).push_back(Box::make(std::string(100, 'k') + std::to_string(i)));
        std::vector<Box::Ptr> remade;
        std::thread([&] {
            released.clear();
            for (std::size_t i = 0; i < freed + 2; ++i)
                remade.push_back(Box::make("thread " + std::to_string(i)));
        }).join();
        remade.pop_back(); // freed on this thread, where the next box may take its memory
        remade.push_back(Box::make("main"));
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i]->node, std::string(100, 'k') + std::to_string(freed + i));
        for (std::size_t i = 0; i + 1 < remade.size(); ++i)
            EXPECT_EQ(remade[i]->node, "thread " + std::to_string(i));
        EXPECT_EQ(remade.back()->node, "main");
        std::vector<std::uint64_t> serials;
        for (const auto& list : {kept, remade})
            for (const auto& box : list)
                serials.push_back(box->serial);
        std::sort(serials.begin(), serials.end());
        EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end());
    }
}

} // namespace serialtest
} // namespace pelto
