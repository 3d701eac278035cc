// The theme-mode menu and rows on a real editor: entries for one and two collections, checks for
// unpinned, pinned and mixed selections, the row texts, and the one "Change mode" step.

#include "ui/inspector/ThemeModeControls.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayManager.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace thememodetest {

using namespace pelto;

std::vector<QString> titles(const std::vector<std::optional<DarkMenu::Item>>& entries) {
    std::vector<QString> out;
    for (const auto& e : entries) {
        out.push_back(!e ? QStringLiteral("-") : (e->checked ? QStringLiteral("*") : QString()) + e->title);
    }
    return out;
}

TEST(ThemeModeControls, EntriesChecksRowsAndSteps) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    std::string theme;
    std::string dark;
    NodeID a;
    NodeID b;
    editor.perform("Setup", [&](Document& d) {
        theme = addCollection(d, "Theme");
        updateCollection(d, theme, [](VariableCollection& c) { c.modes.front().name = "Light"; });
        dark = *addMode(d, theme, "Dark");
        a = d.create(NodeKind::frame, std::nullopt, editor.currentPage());
        b = d.create(NodeKind::frame, std::nullopt, editor.currentPage());
    });
    editor.select(std::vector<NodeID>{a});
    auto modes = [&] {
        return DesignSnapshot::makeModes(editor.document(), editor.selection(), editor.currentPage());
    };
    EXPECT_EQ(titles(ThemeModes::entries(editor, modes(), false)),
              (std::vector<QString>{QStringLiteral("*Auto"), QStringLiteral("-"), QStringLiteral("Light"),
                                    QStringLiteral("Dark")}));
    EXPECT_FALSE(ThemeModes::anySet(modes()));
    for (const auto& e : ThemeModes::entries(editor, modes(), false)) {
        if (e && e->title == QStringLiteral("Dark")) {
            e->action();
        }
    }
    EXPECT_EQ(editor.undoName(), std::optional<std::string>("Change mode"));
    EXPECT_TRUE(ThemeModes::anySet(modes()));
    const auto pinned = ThemeModes::pinned(modes());
    ASSERT_EQ(pinned.size(), 1u);
    EXPECT_EQ(pinned[0].second, QStringLiteral("Theme: Dark"));
    EXPECT_EQ(titles(ThemeModes::entries(editor, modes(), false)).back(), QStringLiteral("*Dark"));

    editor.select(std::vector<NodeID>{a, b});
    EXPECT_TRUE(ThemeModes::anySet(modes())) << "mixed counts as set";
    EXPECT_TRUE(ThemeModes::pinned(modes()).empty()) << "no row for a mixed collection";
    for (const QString& t : titles(ThemeModes::entries(editor, modes(), false))) {
        EXPECT_FALSE(t.startsWith(u'*')) << "nothing checked when mixed";
    }

    editor.clearSelection();
    EXPECT_EQ(titles(ThemeModes::entries(editor, modes(), true)).front(), QStringLiteral("*Default"));

    std::string second;
    editor.perform("Second", [&](Document& d) {
        second = addCollection(d, "Density");
        addMode(d, second, "Compact");
    });
    const auto two = titles(ThemeModes::entries(editor, modes(), true));
    ASSERT_GE(two.size(), 9u);
    EXPECT_EQ(two[0], QStringLiteral("Theme"));
    EXPECT_EQ(two[5], QStringLiteral("-"));
    EXPECT_EQ(two[6], QStringLiteral("Density"));
}

} // namespace thememodetest
