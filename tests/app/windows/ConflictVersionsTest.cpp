// Versions of a file saved in two places at once: each is kept as a copy beside the file, named after
// the computer that saved it, and the person is told. The store of versions is a fake: no file system
// of this system keeps any.

#include "app/windows/ConflictVersions.h"
#include "WindowTestSupport.h"
#include "app/windows/CoordinatedFile.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace pelto {
namespace {

class FakeStore final : public ConflictStore {
public:
    std::vector<ConflictVersion> versions;
    std::vector<std::string> resolved;
    int removals = 0;

    std::vector<ConflictVersion> unresolved(const std::filesystem::path&) override { return versions; }
    void markResolved(const std::filesystem::path&, const ConflictVersion& version) override {
        resolved.push_back(version.content.filename().string());
    }
    void removeOtherVersions(const std::filesystem::path&) override { ++removals; }
};

std::vector<std::uint8_t> documentWith(const std::string& layer) {
    Document document;
    document.create(NodeKind::rectangle, layer, document.pages().front());
    return DocumentFile::containerData(document);
}

struct ConflictFixture : ::testing::Test {
    QTemporaryDir folder;
    std::filesystem::path dir{folder.path().toStdString()};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    windowtest::DroppingExecutor executor;
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor, dir / "backups"};
    std::filesystem::path path = dir / "Logo.pelt";
    FakeStore store;
    std::vector<WindowAlert> asked;
    int answer = WindowAlert::secondButton;
    std::vector<std::filesystem::path> revealed;

    ConflictFixture() {
        WindowAlert::answerForChecks = [this](const WindowAlert& alert) {
            asked.push_back(alert);
            return answer;
        };
        CoordinatedFile::write(documentWith("Mine"), path, nullptr);
        std::filesystem::create_directories(dir / "versions");
    }
    ~ConflictFixture() override { WindowAlert::answerForChecks = nullptr; }

    ConflictVersion version(const std::string& name, std::optional<std::string> computer) {
        const std::filesystem::path content = dir / "versions" / name;
        CoordinatedFile::write(documentWith(name), content, nullptr);
        return {content, std::move(computer)};
    }
    EditorWindowController& openLogo() {
        EditorWindowController* tab = shell.open(path);
        EXPECT_NE(tab, nullptr);
        tab->conflicts = &store;
        tab->revealFolder = [this](const std::filesystem::path& shown) { revealed.push_back(shown); };
        return *tab;
    }
};

TEST(ConflictSuffix, NamesTheSavingComputer) {
    EXPECT_EQ(conflictSuffix("Studio Mac"), "conflict from Studio Mac");
    EXPECT_EQ(conflictSuffix("a/b:c"), "conflict from a-b-c");
    EXPECT_EQ(conflictSuffix(std::nullopt), "conflict from another computer");
}

TEST_F(ConflictFixture, TwoVersionsBecomeTwoCopiesAndTheFolderIsShown) {
    EditorWindowController& tab = openLogo();
    store.versions = {version("one", "Studio"), version("two", "Studio")};
    tab.resolveConflicts();
    const std::filesystem::path first = dir / "Logo (conflict from Studio).pelt";
    const std::filesystem::path second = dir / "Logo (conflict from Studio) 2.pelt";
    ASSERT_TRUE(std::filesystem::exists(first));
    ASSERT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(CoordinatedFile::read(first, nullptr), documentWith("one"));
    EXPECT_EQ(CoordinatedFile::read(second, nullptr), documentWith("two"));
    EXPECT_EQ(CoordinatedFile::read(path, nullptr), documentWith("Mine")) << "the file itself is untouched";
    EXPECT_EQ(store.resolved, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(store.removals, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "Saved on Two Computers at Once");
    EXPECT_EQ(asked[0].informative,
              "\u201cLogo\u201d was changed in two places at the same time. Both versions are kept: "
              "\u201cLogo\u201d "
              "and \u201cLogo (conflict from Studio)\u201d, \u201cLogo (conflict from Studio) 2\u201d.");
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"OK", "Show in File Manager"}));
    EXPECT_EQ(revealed, std::vector<std::filesystem::path>{dir});
}

TEST_F(ConflictFixture, OneVersionOffersToOpenItsCopy) {
    EditorWindowController& tab = openLogo();
    store.versions = {version("one", std::nullopt)};
    tab.resolveConflicts();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].buttons.back(), "Open Copy");
    const std::filesystem::path copy = dir / "Logo (conflict from another computer).pelt";
    EXPECT_NE(shell.tabForFile(copy), nullptr) << "the copy opened in a tab of its own";
    EXPECT_EQ(shell.host().tabs().size(), 2u);
}

TEST_F(ConflictFixture, AVersionThatCannotBeReadStaysUnresolved) {
    EditorWindowController& tab = openLogo();
    store.versions = {ConflictVersion{dir / "versions" / "gone", "Studio"}, version("two", "Laptop")};
    answer = WindowAlert::firstButton;
    tab.resolveConflicts();
    EXPECT_EQ(store.resolved, std::vector<std::string>{"two"});
    EXPECT_EQ(store.removals, 0) << "stored versions stay while one is unresolved";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].buttons.back(), "Open Copy") << "only the written copy is named";
    EXPECT_FALSE(std::filesystem::exists(dir / "Logo (conflict from Studio).pelt"));

    asked.clear();
    store.versions = {ConflictVersion{dir / "versions" / "gone", "Studio"}};
    tab.resolveConflicts();
    EXPECT_TRUE(asked.empty()) << "no copy written, no message";
}

} // namespace
} // namespace pelto
