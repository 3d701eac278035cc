#include "base/Cow.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace pelto {
namespace cowtest {

TEST(Cow, DefaultValuesAreOneSharedEmptyValue) {
    const Cow<std::vector<int>> a;
    const Cow<std::vector<int>> b;
    EXPECT_TRUE(a->empty());
    EXPECT_TRUE(a.sharesStorageWith(b));
    EXPECT_EQ(&*a, &*b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, std::vector<int>{});
}

TEST(Cow, WritingDetachesFromEveryOtherHolder) {
    Cow<std::vector<int>> empty;
    const Cow<std::vector<int>> untouched;
    empty.write().push_back(1);
    EXPECT_EQ(*empty, std::vector<int>{1});
    EXPECT_TRUE(untouched->empty()); // the shared empty value is never written
    EXPECT_FALSE(empty.sharesStorageWith(untouched));

    Cow<std::vector<int>> copy = empty;
    EXPECT_TRUE(copy.sharesStorageWith(empty));
    copy.write().push_back(2);
    EXPECT_EQ(*empty, std::vector<int>{1});
    EXPECT_EQ(*copy, (std::vector<int>{1, 2}));

    // A sole holder writes in place.
    const int* before = copy->data();
    copy.write()[0] = 5;
    EXPECT_EQ(copy->data(), before);
}

TEST(Cow, EqualValuesInSeparateStorageCompareEqual) {
    const Cow<std::string> a(std::string("x"));
    const Cow<std::string> b(std::string("x"));
    EXPECT_FALSE(a.sharesStorageWith(b));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Cow<std::string>());
    EXPECT_EQ(Cow<std::string>(std::string()), Cow<std::string>());
}

TEST(Cow, DefaultValuesAreMadeAndDroppedOnManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 10'000; ++i) {
                Cow<std::vector<int>> value;
                if (i % 2 == 0)
                    value.write().push_back(i);
                Cow<std::vector<int>> copy = value;
                EXPECT_EQ(copy->size(), i % 2 == 0 ? 1u : 0u);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(Cow<std::vector<int>>()->empty());
}

} // namespace cowtest
} // namespace pelto
