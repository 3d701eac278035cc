// The overlay self-check's own checks: a blank picture, a picker that never opens and a panel that
// does not fit its content each give their line, and only checks that ran are counted.

#include "app/windows/OverlayCheck.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/OverlayManager.h"
#include "ui/inspector/SwapInstancePanel.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>

namespace overlaychecktest {

using namespace pelto;

/// Content that draws a dark bar at its top, of a fixed height.
class Drawn final : public QWidget {
public:
    explicit Drawn(int height, bool paints = true) : paints_(paints) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (paints_) {
            QPainter(this).fillRect(QRect(0, 4, width(), 20), Qt::black);
        }
    }

private:
    bool paints_;
};

struct Fixture {
    std::shared_ptr<EditorClock> clock = EditorClock::system();
    OverlayManager manager{clock};
    QWidget window;
    QWidget* anchor;
    Fixture() {
        window.resize(1200, 904);
        anchor = new QWidget(&window);
        anchor->setGeometry(900, 600, 200, 32);
        window.show();
        OverlayCheck::wait(0.05);
    }
};

TEST(OverlayCheck, FirstContentRow) {
    QImage blank(50, 50, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    EXPECT_FALSE(OverlayCheck::firstContentRow(blank).has_value()) << "one colour: no content";
    QImage drawn = blank;
    QPainter(&drawn).fillRect(QRect(0, 7, 50, 3), Qt::black);
    EXPECT_EQ(OverlayCheck::firstContentRow(drawn), 7);
    EXPECT_FALSE(OverlayCheck::firstContentRow(QImage()).has_value());
}

TEST(OverlayCheck, EachFaultGivesItsLineAndOnlyChecksThatRanCount) {
    Fixture f;
    QTemporaryDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "pictures";
    const std::vector<OverlayCheck::Case> cases{
        {"good", 240, [] { return std::make_unique<Drawn>(120); }},
        {"blank", 240, [] { return std::make_unique<Drawn>(120, false); }},
    };
    const OverlayCheck::Result result = OverlayCheck::runCases(cases, f.manager, *f.anchor, folder);
    EXPECT_EQ(result.run, 10);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0], "blank: the picture is blank (nothing was drawn)");
    EXPECT_TRUE(std::filesystem::exists(folder / "good.png"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
    }
    EXPECT_EQ(files, 2u) << "one picture per case, nothing else";

    // An anchor in no window: the overlay never opens, one check ran and failed.
    QWidget orphan;
    const OverlayCheck::Result closed =
        OverlayCheck::runCases({{"never", 240, [] { return std::make_unique<Drawn>(80); }}}, f.manager, orphan, std::nullopt);
    EXPECT_EQ(closed.run, 1);
    ASSERT_EQ(closed.failures.size(), 1u);
    EXPECT_EQ(closed.failures[0], "never: the overlay could not be opened");
}

TEST(OverlayCheck, APickerTallerThanTheWindowIsCappedWithoutANaturalHeightLine) {
    Fixture f;
    const OverlayCheck::Result result = OverlayCheck::runCases(
        {{"tall", 240, [] { return std::make_unique<Drawn>(3000); }}}, f.manager, *f.anchor, std::nullopt);
    EXPECT_EQ(result.run, 5);
    for (const std::string& line : result.failures) {
        EXPECT_NE(line.rfind("tall: panel is ", 0), 0u) << line;
    }
}

TEST(OverlayCheck, TheComponentSwapPanelPassesItsCase) {
    Fixture f;
    Editor editor(Document(), f.clock);
    NodeID button;
    editor.perform("Sample", [&](Document& d) {
        const NodeID page = d.pages().front();
        const NodeID set = d.create(NodeKind::componentSet, "icons/Badge", page, std::nullopt, [](Node&) {});
        d.create(NodeKind::component, "Size=Small", set, std::nullopt, [](Node&) {});
        button = d.create(NodeKind::component, "Button", page, std::nullopt, [](Node&) {});
    });
    QTemporaryDir dir;
    const std::filesystem::path folder(dir.path().toStdString());
    const OverlayCheck::Result result = OverlayCheck::runCases(
        {{"overlay-swap-instance", SwapInstancePanel::width,
          [&] { return std::make_unique<SwapInstancePanel>(editor, button, std::vector<NodeID>{}, [](NodeID) {}); }}},
        f.manager, *f.anchor, folder);
    EXPECT_EQ(result.run, 5);
    EXPECT_TRUE(result.failures.empty()) << (result.failures.empty() ? std::string() : result.failures.front());
    EXPECT_TRUE(std::filesystem::exists(folder / "overlay-swap-instance.png"));
}

TEST(OverlayCheck, WithoutTwoColourTokensTheNestedCheckGivesItsOneLine) {
    Fixture f;
    Editor editor(Document(), f.clock);
    const OverlayCheck::Result result = OverlayCheck::nestedTokenChecks(editor, f.manager, *f.anchor);
    EXPECT_EQ(result.run, 1);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0], "nested token list: no colour token taken from another one");
}

} // namespace overlaychecktest
