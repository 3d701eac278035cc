#include "base/Cow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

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

// A value that counts how many of it are alive, so that a holder count that is off by one shows as a
// value kept alive after its last holder went, or destroyed while one still holds it.
struct Counted {
    static inline std::atomic<int> alive{0};
    int n = 0;
    bool counted = false; // the shared empty value is made once and never counted
    Counted() = default;
    explicit Counted(int v) : n(v), counted(true) { ++alive; }
    Counted(const Counted& o) : n(o.n), counted(true) { ++alive; }
    Counted& operator=(const Counted& o) {
        n = o.n;
        return *this;
    }
    ~Counted() {
        if (counted)
            --alive;
    }
    bool operator==(const Counted& o) const { return n == o.n; }
};

TEST(Cow, EachValueLivesAsLongAsItsLastHolder) {
    struct Case {
        const char* what;
        std::function<void(Cow<Counted>& a, Cow<Counted>& b)> step;
        int a, b;    // the values the two holders read afterwards
        bool shared; // whether they share storage afterwards
    };
    const Case cases[] = {
        {"copy-assign", [](auto& a, auto& b) { b = a; }, 1, 1, true},
        {"move-assign",
         [](auto& a, auto& b) {
             b = std::move(a);
             a = Cow<Counted>(Counted(3));
         },
         3, 1, false},
        {"self copy-assign",
         [](auto& a, auto& b) {
             a = static_cast<const Cow<Counted>&>(a);
             (void)b;
         },
         1, 2, false},
        {"self move-assign",
         [](auto& a, auto& b) {
             Cow<Counted>& same = a;
             a = std::move(same);
             (void)b;
         },
         1, 2, false},
        {"copy, then write the copy",
         [](auto& a, auto& b) {
             b = a;
             b.write().n = 4;
         },
         1, 4, false},
        {"copy, then write the original",
         [](auto& a, auto& b) {
             b = a;
             a.write().n = 5;
         },
         5, 1, false},
        {"swap", [](auto& a, auto& b) { a.swap(b); }, 2, 1, false},
        {"move-construct",
         [](auto& a, auto& b) {
             Cow<Counted> moved(std::move(a));
             b = moved;
             a = moved;
         },
         1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Counted::alive.load(), 0);
        {
            Cow<Counted> a(Counted(1));
            Cow<Counted> b(Counted(2));
            c.step(a, b);
            EXPECT_EQ(a->n, c.a);
            EXPECT_EQ(b->n, c.b);
            EXPECT_EQ(a.sharesStorageWith(b), c.shared);
            EXPECT_EQ(Counted::alive.load(), c.shared ? 1 : 2) << "a value no holder reads is still alive";
        }
        EXPECT_EQ(Counted::alive.load(), 0) << "a value outlived its last holder";
    }
}

TEST(Cow, CopiesOfOneValueAreWrittenAndDroppedOnManyThreads) {
    {
        const Cow<Counted> original(Counted(7));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&original, t] {
                for (int i = 0; i < 10'000; ++i) {
                    Cow<Counted> copy = original;
                    Cow<Counted> second = copy;
                    if (i % 3 == 0)
                        copy.write().n = t; // detaches from the original and from `second`
                    EXPECT_EQ(second->n, 7);
                    EXPECT_EQ(copy->n, i % 3 == 0 ? t : 7);
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(original->n, 7);
        EXPECT_EQ(Counted::alive.load(), 1);
    }
    EXPECT_EQ(Counted::alive.load(), 0);
}

} // namespace cowtest
} // namespace pelto
