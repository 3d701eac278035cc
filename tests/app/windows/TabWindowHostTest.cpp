#include "app/windows/TabWindowHost.h"

#include "WindowTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace pelto {
namespace {

using windowtest::FakeTab;
using windowtest::Journal;

struct HostFixture : ::testing::Test {
    Journal journal;
    TabWindowHost host;
    int beeps = 0;

    HostFixture() {
        host.beep = [this] { ++beeps; };
        host.showHome();
    }
    FakeTab& add(const std::string& name) {
        return static_cast<FakeTab&>(host.addTab(std::make_unique<FakeTab>(name, journal)));
    }
    /// The active tab's title, or "Home".
    std::string shown() const { return host.active() ? host.active()->title() : "Home"; }
    bool askedAbout(const std::string& name) const {
        return std::find(journal.begin(), journal.end(), "confirm " + name) != journal.end();
    }
};

TEST_F(HostFixture, WindowStartsAtItsFirstSizeAndKeepsItsMinimum) {
    EXPECT_EQ(host.size(), QSize(1440, 904));
    EXPECT_EQ(host.minimumSize(), QSize(760, 480));
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Home"));
}

TEST_F(HostFixture, AddingATabShowsItsRootInTheContainer) {
    FakeTab& a = add("A");
    EXPECT_EQ(host.active(), &a);
    EXPECT_EQ(a.rootWidget()->parentWidget(), host.container());
    EXPECT_FALSE(host.homeView()->isVisibleTo(&host));
    EXPECT_TRUE(a.rootWidget()->isVisibleTo(&host));
    host.showHome();
    EXPECT_FALSE(a.rootWidget()->isVisibleTo(&host));
    EXPECT_TRUE(host.homeView()->isVisibleTo(&host));
}

TEST_F(HostFixture, ActivatingAForeignTabChangesNothingAndPostsNothing) {
    add("A");
    FakeTab stranger("X", journal);
    QSignalSpy posted(&host, &TabWindowHost::tabsChanged);
    host.activate(&stranger);
    EXPECT_EQ(shown(), "A");
    EXPECT_EQ(posted.count(), 0);
}

TEST_F(HostFixture, RemovingATabShowsItsNeighbour) {
    struct Case {
        const char* label;
        int count;
        int activeIndex; // -1: Home on show
        int removedIndex;
        std::string expected;
    };
    const Case cases[] = {
        {"active middle of three shows the next", 3, 1, 1, "T2"},
        {"active last shows the new last", 3, 2, 2, "T1"},
        {"the only tab shows Home", 1, 0, 0, "Home"},
        {"a background tab keeps the active one", 3, 0, 2, "T0"},
        {"a tab removed while Home is on show keeps Home", 2, -1, 0, "Home"},
    };
    for (const Case& c : cases) {
        TabWindowHost fresh;
        fresh.showHome();
        std::vector<TabController*> tabs;
        for (int i = 0; i < c.count; ++i) {
            tabs.push_back(&fresh.addTab(std::make_unique<FakeTab>("T" + std::to_string(i), journal)));
        }
        if (c.activeIndex < 0) {
            fresh.showHome();
        } else {
            fresh.activate(tabs[static_cast<std::size_t>(c.activeIndex)]);
        }
        fresh.remove(tabs[static_cast<std::size_t>(c.removedIndex)]);
        EXPECT_EQ(fresh.active() ? fresh.active()->title() : "Home", c.expected) << c.label;
        EXPECT_EQ(fresh.tabs().size(), static_cast<std::size_t>(c.count - 1)) << c.label;
    }
}

TEST_F(HostFixture, CyclingPassesHome) {
    FakeTab& a = add("A");
    FakeTab& b = add("B");
    struct Step {
        TabController* from; // none: Home
        int offset;
        std::string expected;
    };
    const Step steps[] = {{&b, +1, "Home"},   {nullptr, +1, "A"}, {&a, -1, "Home"}, {&a, +1, "B"},
                          {nullptr, -1, "B"}, {&a, +4, "B"},      {&b, -4, "A"}};
    for (const Step& s : steps) {
        s.from ? host.activate(s.from) : host.showHome();
        host.cycle(s.offset);
        EXPECT_EQ(shown(), s.expected)
            << "from " << (s.from ? s.from->title() : "Home") << " by " << s.offset;
    }
}

TEST_F(HostFixture, CloseTabAsksTheActiveTabAndKeepsItOnARefusal) {
    FakeTab& a = add("A");
    a.answer = false;
    host.closeTab();
    EXPECT_EQ(host.tabs().size(), 1u);
    a.answer = true;
    host.closeTab();
    EXPECT_TRUE(host.tabs().empty());
    EXPECT_EQ(shown(), "Home");
    EXPECT_EQ(journal.back(), "closed A");
}

TEST_F(HostFixture, CloseTabOnHomeBeepsWithDocumentsOpen) {
    add("A");
    host.showHome();
    host.show();
    host.closeTab();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(host.tabs().size(), 1u);
    EXPECT_TRUE(host.isVisible());
}

TEST_F(HostFixture, CloseTabOnHomeWithoutDocumentsClosesTheWindow) {
    host.show();
    host.closeTab();
    EXPECT_EQ(beeps, 0);
    EXPECT_FALSE(host.isVisible());
}

TEST_F(HostFixture, ClosingTheWindowAsksTheFirstEditedTabAndCancelKeepsAll) {
    FakeTab& a = add("A");
    FakeTab& plain = add("Plain");
    FakeTab& b = add("B");
    a.edited = b.edited = true;
    a.answer = false;
    host.show();
    EXPECT_FALSE(host.close());
    EXPECT_TRUE(askedAbout("A"));
    EXPECT_FALSE(askedAbout("B"));
    EXPECT_FALSE(askedAbout("Plain"));
    EXPECT_EQ(host.tabs().size(), 3u);
    EXPECT_EQ(host.active(), &b) << "a tab that is asked is not activated by the host";
    (void)plain;
}

TEST_F(HostFixture, ClosingTheWindowClosesEveryTabOnce) {
    add("A").edited = true;
    add("B");
    host.show();
    EXPECT_TRUE(host.close());
    EXPECT_TRUE(host.tabs().empty());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "closed A"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "closed B"), 1);
}

TEST_F(HostFixture, WindowTitleFollowsTheActiveTab) {
    FakeTab& a = add("Logo");
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Logo[*]"));
    a.edited = true;
    host.noteTabChanged(a);
    EXPECT_TRUE(host.isWindowModified());
    host.showHome();
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Home"));
    EXPECT_FALSE(host.isWindowModified());
}

} // namespace
} // namespace pelto
