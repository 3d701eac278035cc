// Once a sheet closes, the window it hung on has the keyboard again: the next menu key works with no
// click first, also when the window system's word about the focus comes late. Real key events, typed
// to the window the keyboard's keys arrive at.

#include "ShellTestSupport.h"

#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/RenameSheet.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/onboarding/OnboardingSheet.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>
#include <ostream>

namespace pelto::sheetkeystest {

/// What makes the window system leave the program with no active window once the sheet went.
enum class Afterwards {
    /// Nothing: the window system hands the focus back to the window.
    nothing,
    /// A window takes the focus and goes before the focus is handed back, as the storage progress
    /// sheet flashing after Get Started does under a window manager: the program then counts no
    /// window active, while the window system still sends the keys to the window.
    aPassingWindow,
};

struct Case {
    const char* name;
    bool welcome;
    /// Opens the sheet by the user's road (the welcome sheet opens by itself at a first start).
    std::function<void(struct SheetKeys&)> open;
    /// The key that answers it.
    QKeyCombination answer;
    Afterwards afterwards;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

struct SheetKeys : shelltest::ShellBase, ::testing::WithParamInterface<Case> {
    std::unique_ptr<AppDelegate> app;

    [[nodiscard]] TabWindowHost& host() const { return app->shell().host(); }
    ~SheetKeys() override { app.reset(); }

    /// The sheet on show over the window, if any.
    [[nodiscard]] QDialog* sheet() const {
        for (QDialog* dialog : host().findChildren<QDialog*>())
            if (dialog->isVisible() && dialog->isModal())
                return dialog;
        return nullptr;
    }

    /// A key as the keyboard types it, to the window that has the keyboard.
    static void type(QKeyCombination keys) {
        QWindow* window = QGuiApplication::focusWindow();
        ASSERT_NE(window, nullptr) << "a window has the keyboard";
        QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
        QCoreApplication::processEvents();
    }
};

TEST_P(SheetKeys, TheWindowTakesMenuKeysOnceASheetCloses) {
    const Case& c = GetParam();
    AppDelegate::Options options = shelltest::quietOptions(backups, clock, executor);
    options.firstStartSheet = c.welcome;
    app = std::make_unique<AppDelegate>(std::vector<std::string>{"pelto"}, settings, std::move(options));
    app->buildMenuBar();
    app->start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host()) || c.welcome);
    if (c.open)
        c.open(*this);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return sheet() != nullptr && QGuiApplication::focusWindow() == sheet()->windowHandle();
    })) << "the sheet is up and has the keyboard";

    // Answered until it goes (the welcome sheet has a step or more before Get Started).
    for (int step = 0; step < 6 && sheet() != nullptr; ++step)
        type(c.answer);
    ASSERT_EQ(sheet(), nullptr) << "the sheet closed";
    if (c.afterwards == Afterwards::aPassingWindow) {
        auto passing = std::make_unique<QWidget>();
        passing->resize(200, 100);
        passing->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(passing.get()));
        passing.reset();
    }
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();

    // The window system sends the keys to the window the sheet hung on.
    const std::size_t tabs = host().tabs().size();
    QTest::keyClick(host().windowHandle(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host().tabs().size() == tabs + 1; }))
        << "Ctrl+N opened a new document";
    EXPECT_EQ(QApplication::activeWindow(), &host()) << "the window has the keyboard";
}

/// Two layers of a new document selected, and Ctrl+R: the rename sheet.
void openRename(SheetKeys& f) {
    EditorWindowController& tab = f.app->shell().newDocument();
    NodeID a{};
    NodeID b{};
    tab.editor().perform("Layers", [&](Document& d) {
        a = d.create(NodeKind::rectangle, "A", d.pages().front(), std::nullopt, [](Node& n) { n.size = {10, 10}; });
        b = d.create(NodeKind::rectangle, "B", d.pages().front(), std::nullopt, [](Node& n) { n.size = {10, 10}; });
    });
    tab.editor().select(std::vector{a, b});
    tab.canvas().setFocus();
    SheetKeys::type(QKeyCombination(Qt::ControlModifier, Qt::Key_R));
}

const QKeyCombination returnKey(Qt::Key_Return);
const QKeyCombination escapeKey(Qt::Key_Escape);

INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetKeys,
    ::testing::Values(
        Case{"WelcomeGetStartedWithReturn", true, nullptr, returnKey, Afterwards::nothing},
        Case{"WelcomeGetStartedWithReturnThenAPassingWindow", true, nullptr, returnKey, Afterwards::aPassingWindow},
        Case{"RenameWithReturn", false, openRename, returnKey, Afterwards::nothing},
        Case{"RenameWithReturnThenAPassingWindow", false, openRename, returnKey, Afterwards::aPassingWindow},
        Case{"RenameCancelledWithEscThenAPassingWindow", false, openRename, escapeKey, Afterwards::aPassingWindow}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace pelto::sheetkeystest
