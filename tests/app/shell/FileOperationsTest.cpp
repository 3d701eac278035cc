#include "app/shell/FileOperations.h"
#include "../windows/WindowTestSupport.h"
#include "ShellTestSupport.h"
#include "app/shell/BuildInfo.h"
#include "app/shell/CommandItem.h"
#include "app/shell/FileNameMenu.h"
#include "app/shell/FramesPdf.h"
#include "app/shell/NamedVersions.h"
#include "app/windows/CoordinatedFile.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "services/SettingsStore.h"
#include "services/Trash.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/PromptSheet.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pelto {
namespace fileopstest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Document documentWith(const std::vector<std::string>& names) {
    Document document;
    const NodeID page = document.pages().front();
    for (const std::string& name : names)
        document.create(NodeKind::rectangle, name, page);
    return document;
}

std::vector<std::string> layerNames(const Document& document) {
    std::vector<std::string> names;
    for (NodeID id : document.find(document.pages().front())->children.get())
        names.push_back(document.find(id)->name);
    return names;
}

std::vector<std::string> layersInFile(const fs::path& path) {
    return layerNames(DocumentFile::document(CoordinatedFile::read(path, nullptr)));
}

/// A frame at `origin` with `size` on the first page.
NodeID addFrame(Document& document, Point origin, Size size, const std::string& name = "Frame") {
    return document.create(NodeKind::frame, name, document.pages().front(), std::nullopt, [&](Node& n) {
        n.transform = AffineTransform::translation(origin.x, origin.y);
        n.size = size;
        n.fills = std::vector<Paint>{Paint::solid(RGBA{0.2, 0.4, 0.8, 1}, 1)};
    });
}

std::chrono::system_clock::time_point at(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

struct FilesFixture : shelltest::ShellBase {
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor, backups};
    FileOperations files{shell, settings};

    std::vector<WindowAlert> alerts;
    int alertAnswer = WindowAlert::firstButton;
    std::deque<std::optional<std::string>> prompts;
    std::vector<FileOperations::Prompt> asked;
    std::optional<fs::path> savePath;
    std::vector<FileOperations::SaveChoice> saveChoices;
    std::optional<FileOperations::Picked> picked;
    std::vector<FileOperations::Pick> picks;
    std::vector<fs::path> revealed;
    int beeps = 0;
    std::chrono::system_clock::time_point now = at(2024, 5, 3, 14, 7, 9);

    FilesFixture() {
        WindowAlert::answerForChecks = [this](const WindowAlert& alert) {
            alerts.push_back(alert);
            return alertAnswer;
        };
        files.prompt = [this](const FileOperations::Prompt& p) {
            asked.push_back(p);
            std::optional<std::string> answer;
            if (!prompts.empty()) {
                answer = prompts.front();
                prompts.pop_front();
            }
            return answer;
        };
        files.chooseSavePath = [this](const FileOperations::SaveChoice& c) {
            saveChoices.push_back(c);
            return savePath;
        };
        files.pick = [this](const FileOperations::Pick& p) {
            picks.push_back(p);
            return picked;
        };
        files.reveal = [this](const fs::path& path) { revealed.push_back(path); };
        files.beep = [this] { ++beeps; };
        files.now = [this] { return now; };
    }

    fs::path writeFile(const fs::path& path, const Document& document) {
        fs::create_directories(path.parent_path());
        CoordinatedFile::write(DocumentFile::containerData(document), path, nullptr);
        return path;
    }
    EditorWindowController& openFile(const fs::path& path) {
        EditorWindowController* tab = shell.open(path);
        EXPECT_TRUE(tab) << path;
        return *tab;
    }
    std::size_t tabCount() { return shell.host().tabs().size(); }
    std::vector<std::string> starred() const {
        std::vector<std::string> keys;
        for (const SettingValue& value : settings.array(FileOperations::starredKey).value_or(SettingArray{}))
            keys.push_back(*value.as<std::string>());
        return keys;
    }
};

// ---- Renaming

TEST_F(FilesFixture, RenamingAFileMovesItBesideItselfNeverOverAnotherAndTakesItsVersionsAndStar) {
    struct Case {
        const char* name;
        std::string typed;
        std::string expectedFile; ///< empty: the file keeps its name
        bool refused;             ///< an alert says why
    };
    const Case cases[] = {
        {"spaces and a typed extension are dropped", " Site map.pelt ", "Site map.pelt", false},
        {"the extension typed in capitals too", "Site map.PELT", "Site map.pelt", false},
        {"a slash becomes a dash", "a/b", "a-b.pelt", false},
        {"a change of case alone is a new name", "plan", "plan.pelt", false},
        {"the same name changes nothing", "Plan", "", false},
        {"nothing but spaces changes nothing", "  \t ", "", false},
        {"nothing but the extension changes nothing", ".pelt", "", false},
        {"the name of another file is refused, nothing lost", "Other", "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path dir = root / std::to_string(n++);
        const fs::path plan = writeFile(dir / "Plan.pelt", documentWith({"Mine"}));
        const fs::path other = writeFile(dir / "Other.pelt", documentWith({"Theirs"}));
        EditorWindowController& tab = openFile(plan);
        files.toggleStar(plan);
        NamedVersions::save(tab.editor().savableDocument(), plan, "Before", now);
        alerts.clear();

        files.setFileName(tab, c.typed);

        const fs::path expected = c.expectedFile.empty() ? plan : dir / c.expectedFile;
        EXPECT_EQ(alerts.size(), c.refused ? 1u : 0u) << c.name;
        ASSERT_TRUE(tab.editor().filePath()) << c.name;
        EXPECT_EQ(fs::path(*tab.editor().filePath()), expected) << c.name;
        EXPECT_EQ(layersInFile(expected), std::vector<std::string>{"Mine"}) << c.name;
        EXPECT_EQ(layersInFile(other), std::vector<std::string>{"Theirs"}) << c.name;
        if (expected != plan) {
            EXPECT_FALSE(fs::exists(plan)) << c.name;
        }
        EXPECT_EQ(NamedVersions::list(expected).size(), 1u) << c.name << ": the versions follow the file";
        EXPECT_EQ(starred(), std::vector<std::string>{FileOperations::starKey(expected)}) << c.name;
        EXPECT_EQ(tab.title(), expected.stem().string()) << c.name;
        EXPECT_FALSE(tab.editor().hasUnsavedChanges()) << c.name;
        files.toggleStar(expected);
    }
}

TEST_F(FilesFixture, RenamingADocumentWithoutAFileIsOneUndoableStepThatKeepsSlashes) {
    EditorWindowController& tab = shell.newDocument();
    const std::string before = tab.editor().document().name;
    prompts.push_back("  Plans/2025 ");
    files.renameFile(tab);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Rename file");
    EXPECT_EQ(asked[0].value, before);
    EXPECT_EQ(asked[0].button, "Rename");
    EXPECT_EQ(tab.editor().document().name, "Plans/2025");
    tab.editor().undo();
    EXPECT_EQ(tab.editor().document().name, before);

    prompts.push_back(std::nullopt);
    files.renameFile(tab);
    EXPECT_EQ(tab.editor().document().name, before) << "a cancelled prompt changes nothing";
}

// ---- Moving

TEST_F(FilesFixture, AMoveOntoTheFileOfAnotherOpenTabIsRefusedWhateverItsPathIsCalled) {
    const fs::path plan = writeFile(root / "Plan.pelt", documentWith({"Mine"}));
    const fs::path other = writeFile(root / "sub" / "Other.pelt", documentWith({"Theirs"}));
    fs::create_symlink(other, root / "Link.pelt");
    EditorWindowController& mine = openFile(plan);
    EditorWindowController& theirs = openFile(other);
    for (const fs::path& onto : {other, root / "sub" / ".." / "sub" / "Other.pelt", root / "Link.pelt"}) {
        alerts.clear();
        EXPECT_FALSE(files.moveFile(mine, onto)) << onto;
        ASSERT_EQ(alerts.size(), 1u) << onto;
        EXPECT_EQ(alerts[0].message, "\u201c" + onto.filename().string() + "\u201d is open in another tab.");
    }
    EXPECT_EQ(fs::path(*mine.editor().filePath()), plan);
    EXPECT_EQ(fs::path(*theirs.editor().filePath()), other);
    EXPECT_EQ(layersInFile(plan), std::vector<std::string>{"Mine"});
    EXPECT_EQ(layersInFile(other), std::vector<std::string>{"Theirs"});
    EXPECT_FALSE(fs::exists(Trash::homeTrash() / "files" / "Other.pelt")) << "nothing went to the trash";
}

TEST_F(FilesFixture, AMoveOntoAClosedFileTrashesItFirstAndAStarredDestinationKeepsOneStar) {
    const fs::path plan = writeFile(root / "Plan.pelt", documentWith({"Mine"}));
    const fs::path old = writeFile(root / "elsewhere" / "Old.pelt", documentWith({"Replaced"}));
    EditorWindowController& tab = openFile(plan);
    NamedVersions::save(tab.editor().savableDocument(), plan, "", now);
    files.toggleStar(plan);
    files.toggleStar(old);

    savePath = old;
    files.moveFile(tab);

    ASSERT_EQ(saveChoices.size(), 1u);
    EXPECT_EQ(saveChoices[0].proposed, plan);
    EXPECT_EQ(saveChoices[0].button, "Move");
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(fs::exists(plan));
    EXPECT_EQ(layersInFile(old), std::vector<std::string>{"Mine"});
    EXPECT_EQ(fs::path(*tab.editor().filePath()), old);
    EXPECT_FALSE(tab.editor().hasUnsavedChanges()) << "a saved file stays saved at its new place";
    EXPECT_EQ(tab.title(), "Old");
    EXPECT_EQ(layersInFile(Trash::homeTrash() / "files" / "Old.pelt"), std::vector<std::string>{"Replaced"});
    EXPECT_EQ(starred(), std::vector<std::string>{FileOperations::starKey(old)});
    EXPECT_EQ(NamedVersions::list(old).size(), 1u);
    EXPECT_FALSE(fs::exists(root / "Plan.versions"));
}

TEST_F(FilesFixture, AMovedFileWithChangesKeepsThemAndAMoveOntoItselfDoesNothing) {
    const fs::path plan = writeFile(root / "Plan.pelt", documentWith({"Mine"}));
    EditorWindowController& tab = openFile(plan);
    tab.editor().markUnsaved();
    EXPECT_FALSE(files.moveFile(tab, root / "." / "Plan.pelt"));
    EXPECT_TRUE(fs::exists(plan));
    EXPECT_TRUE(alerts.empty());

    ASSERT_TRUE(files.moveFile(tab, root / "new" / ".." / "Moved.pelt"));
    EXPECT_EQ(fs::path(*tab.editor().filePath()), root / "Moved.pelt");
    EXPECT_TRUE(tab.editor().hasUnsavedChanges());
}

TEST_F(FilesFixture, AFileIsOpenOnceWhateverNameItIsOpenedBy) {
    const fs::path plan = writeFile(root / "Plan.pelt", documentWith({"Mine"}));
    fs::create_directories(root / "sub");
    fs::create_symlink(plan, root / "Link.pelt");
    fs::create_hard_link(plan, root / "sub" / "Hard.pelt");
    EditorWindowController& first = openFile(plan);
    for (const fs::path& again :
         {root / "sub" / ".." / "Plan.pelt", root / "Link.pelt", root / "sub" / "Hard.pelt"})
        EXPECT_EQ(shell.open(again), &first) << again;
    EXPECT_EQ(tabCount(), 1u);
}

// ---- The trash

TEST_F(FilesFixture, MovingToTheTrashAsksClosesTheTabAndLeavesTheVersions) {
    const fs::path plan = writeFile(root / "Plan.pelt", documentWith({"Mine"}));
    EditorWindowController& tab = openFile(plan);
    NamedVersions::save(tab.editor().savableDocument(), plan, "", now);
    files.toggleStar(plan);

    alertAnswer = WindowAlert::secondButton;
    EXPECT_FALSE(files.moveToTrash(tab));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], (WindowAlert{"Move \u201cPlan\u201d to the Trash?",
                                      "The file is closed and moved to the Trash.",
                                      {"Move to Trash", "Cancel"}}));
    EXPECT_EQ(tabCount(), 1u);
    EXPECT_TRUE(fs::exists(plan));

    alertAnswer = WindowAlert::firstButton;
    tab.editor().markUnsaved();
    EXPECT_TRUE(files.moveToTrash(tab));
    EXPECT_EQ(alerts.size(), 2u) << "an unsaved change asks nothing more";
    EXPECT_EQ(tabCount(), 0u);
    EXPECT_FALSE(fs::exists(plan));
    EXPECT_EQ(layersInFile(Trash::homeTrash() / "files" / "Plan.pelt"), std::vector<std::string>{"Mine"});
    EXPECT_TRUE(starred().empty());
    EXPECT_EQ(NamedVersions::list(plan).size(), 1u) << "the versions stay where they were";
}

TEST_F(FilesFixture, DuplicateOpensAnUnsavedCopyAndWritesNothing) {
    const fs::path plan = writeFile(root / "Plan.pelt", documentWith({"Mine"}));
    EditorWindowController& tab = openFile(plan);
    EditorWindowController& copy = files.duplicate(tab);
    EXPECT_EQ(copy.editor().document().name, "Plan (Copy)");
    EXPECT_FALSE(copy.editor().filePath());
    EXPECT_EQ(layerNames(copy.editor().document()), std::vector<std::string>{"Mine"});
    EXPECT_EQ(fs::path(*tab.editor().filePath()), plan);
    const auto documents =
        std::count_if(fs::directory_iterator(root), fs::directory_iterator(),
                      [](const fs::directory_entry& e) { return e.path().extension() == ".pelt"; });
    EXPECT_EQ(documents, 1);
    files.goToFolder(tab);
    EXPECT_EQ(revealed, std::vector<fs::path>{plan});
}

// ---- Named versions

TEST_F(FilesFixture, VersionNamesAndRows) {
    struct Case {
        std::string typed;
        std::string file;
        std::string row;
    };
    const Case cases[] = {
        {"", "2024-05-03 14.07.09.pelt", "2024-05-03 14:07:09"},
        {" a/b ", "2024-05-03 14.07.09 a-b.pelt", "2024-05-03 14:07:09  \u2014  a-b"},
        {"Before review", "2024-05-03 14.07.09 Before review.pelt",
         "2024-05-03 14:07:09  \u2014  Before review"},
    };
    for (const Case& c : cases) {
        const std::string name =
            NamedVersions::fileName(NamedVersions::timeStamp(now), NamedVersions::title(c.typed));
        EXPECT_EQ(name, c.file) << c.typed;
        EXPECT_EQ(NamedVersions::rowText(name), c.row) << c.typed;
    }
    EXPECT_EQ(NamedVersions::rowText("short.pelt"), "short") << "a name shorter than a stamp";
    EXPECT_EQ(NamedVersions::folder("/d/Plan.pelt"), fs::path("/d/Plan.versions"));
}

TEST_F(FilesFixture, SavedVersionsAreListedNewestFirstRestoredUndoablyOrOpenedAsCopies) {
    const fs::path plan = writeFile(root / "Plan.pelt", documentWith({"First"}));
    EditorWindowController& tab = openFile(plan);

    prompts = {"", " a/b ", "a/b"};
    files.saveVersion(tab);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save to version history");
    EXPECT_EQ(asked[0].message, "Saves a named snapshot of the file next to it.");
    tab.editor().perform("Add",
                         [](Document& d) { d.create(NodeKind::rectangle, "Second", d.pages().front()); });
    now += 1s;
    files.saveVersion(tab);
    files.saveVersion(tab); // the same title in the same second replaces the earlier one
    // A version kept under the legacy extension is listed; anything else in the folder is not.
    writeFile(root / "Plan.versions" / "2023-01-01 00.00.00.pelto", documentWith({"Legacy"}));
    std::ofstream(root / "Plan.versions" / "notes.txt") << "not a version";
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(tab.editor().hasUnsavedChanges()) << "saving a version leaves the document's state alone";

    const std::vector<fs::path> versions = NamedVersions::list(plan);
    std::vector<std::string> names;
    for (const fs::path& version : versions)
        names.push_back(version.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"2024-05-03 14.07.10 a-b.pelt", "2024-05-03 14.07.09.pelt",
                                               "2023-01-01 00.00.00.pelto"}));

    // Restore the oldest of ours: one step, undone as one.
    picked = FileOperations::Picked{1, 0};
    files.showVersionHistory(tab);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].title, "Version history");
    EXPECT_EQ(picks[0].message, "Plan");
    EXPECT_EQ(picks[0].rows, (std::vector<std::string>{"2024-05-03 14:07:10  \u2014  a-b",
                                                       "2024-05-03 14:07:09", "2023-01-01 00:00:00"}));
    EXPECT_EQ(picks[0].buttons, (std::vector<std::string>{"Restore", "Open as copy"}));
    EXPECT_EQ(layerNames(tab.editor().document()), std::vector<std::string>{"First"});
    tab.editor().undo();
    EXPECT_EQ(layerNames(tab.editor().document()), (std::vector<std::string>{"First", "Second"}));

    picked = FileOperations::Picked{1, 1};
    files.showVersionHistory(tab);
    auto* copy = dynamic_cast<EditorWindowController*>(shell.host().active());
    ASSERT_TRUE(copy && copy != &tab);
    EXPECT_EQ(copy->editor().document().name, "Plan (2024-05-03 14:07:09)");
    EXPECT_FALSE(copy->editor().filePath());
    EXPECT_EQ(layerNames(copy->editor().document()), std::vector<std::string>{"First"});

    // A damaged version is told and changes nothing.
    std::ofstream(versions[0], std::ios::trunc) << "damaged";
    picked = FileOperations::Picked{0, 0};
    files.showVersionHistory(tab);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The version couldn\u2019t be opened.");
    EXPECT_EQ(layerNames(tab.editor().document()), (std::vector<std::string>{"First", "Second"}));
}

TEST_F(FilesFixture, HistoryWithoutAFileOrWithoutVersionsSaysHowToSaveOne) {
    const fs::path plan = writeFile(root / "Plan.pelt", documentWith({"First"}));
    EditorWindowController& tab = openFile(plan);
    EditorWindowController& untitled = shell.newDocument();
    files.showVersionHistory(untitled);
    NamedVersions::save(tab.editor().savableDocument(), plan, "", now);
    fs::remove_all(root / "Plan.versions"); // deleted by hand
    files.showVersionHistory(tab);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "No version history yet");
    EXPECT_EQ(alerts[1].message, "No saved versions");
    EXPECT_TRUE(picks.empty());

    // A never-saved document is saved first; cancelling that saves no version and asks no title.
    untitled.chooseSavePath = [](const EditorWindowController&) { return std::nullopt; };
    files.saveVersion(untitled);
    EXPECT_TRUE(asked.empty());
}

// ---- Copies and PDF

TEST_F(FilesFixture, ALocalCopyIsWrittenBesideAndTheTabKeepsItsFileAndState) {
    const fs::path plan = writeFile(root / "Plan.pelt", documentWith({"Mine"}));
    EditorWindowController& tab = openFile(plan);
    tab.editor().perform("Add", [](Document& d) { d.create(NodeKind::rectangle, "New", d.pages().front()); });
    savePath = root / "Plan copy.pelt";
    files.saveLocalCopy(tab);
    ASSERT_EQ(saveChoices.size(), 1u);
    EXPECT_EQ(saveChoices[0].proposed, root / "Plan copy.pelt");
    EXPECT_EQ(layersInFile(root / "Plan copy.pelt"), (std::vector<std::string>{"Mine", "New"}));
    EXPECT_EQ(fs::path(*tab.editor().filePath()), plan);
    EXPECT_TRUE(tab.editor().hasUnsavedChanges());

    EditorWindowController& untitled = shell.newDocument();
    savePath = std::nullopt;
    files.saveLocalCopy(untitled);
    EXPECT_EQ(saveChoices[1].proposed, fs::path(untitled.editor().document().name + " copy.pelt"));
}

TEST(FramesPdf, FramesAreReadRowByRowLeftToRight) {
    struct Case {
        const char* name;
        std::vector<Point> tops; ///< top-left corners, in the order given
        std::vector<int> order;  ///< indices into `tops`
    };
    const Case cases[] = {
        {"tops within a point are one row", {{0, 400}, {500, 0.5}, {0, 0}}, {2, 1, 0}},
        {"tops two points apart go by top", {{0, 2}, {500, 0}}, {1, 0}},
        {"exactly one point apart is one row", {{500, 0}, {0, 1}}, {1, 0}},
        {"a chain of small steps is judged from the row's top",
         {{300, 1.6}, {200, 0.8}, {100, 0}},
         {2, 1, 0}},
        {"equal places keep their order", {{0, 0}, {0, 0}}, {0, 1}},
    };
    for (const Case& c : cases) {
        Document document;
        std::vector<NodeID> frames;
        for (const Point& top : c.tops)
            frames.push_back(addFrame(document, top, {100, 100}));
        std::vector<NodeID> expected;
        for (int index : c.order)
            expected.push_back(frames[static_cast<std::size_t>(index)]);
        EXPECT_EQ(FramesPdf::readingOrder(document, frames), expected) << c.name;
    }
}

/// The value of a "Key: value" line of pdfinfo's report.
std::string infoField(const std::string& report, const std::string& key) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + ":", 0) != 0)
            continue;
        const std::size_t start = line.find_first_not_of(' ', key.size() + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

TEST_F(FilesFixture, TheFramesOfThePageBecomeOnePDFInReadingOrder) {
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed (poppler-utils; scripts/install-deps.sh installs it)";
    Document document;
    addFrame(document, {0, 400}, {30, 40}, "Third");
    addFrame(document, {500, 0.5}, {20, 10}, "Second");
    addFrame(document, {0, 0}, {300, 200}, "First");
    addFrame(document, {900, 0}, {50, 0}, "Nothing to draw");
    const fs::path plan = writeFile(root / "Plan.pelt", document);
    EditorWindowController& tab = openFile(plan);

    savePath = root / "out" / "Plan.pdf";
    fs::create_directories(root / "out");
    files.exportFramesToPDF(tab);
    ASSERT_EQ(saveChoices.size(), 1u);
    EXPECT_EQ(saveChoices[0].proposed, root / "Plan.pdf");
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(revealed, std::vector<fs::path>{*savePath});
    QProcess run;
    run.start(pdfinfo, {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("9"),
                        QString::fromStdString(savePath->string())});
    ASSERT_TRUE(run.waitForFinished(30000));
    const std::string report = run.readAllStandardOutput().toStdString();
    EXPECT_EQ(infoField(report, "Pages"), "3") << report;
    EXPECT_EQ(infoField(report, "Page    1 size"), "300 x 200 pts");
    EXPECT_EQ(infoField(report, "Page    2 size"), "20 x 10 pts");
    EXPECT_EQ(infoField(report, "Page    3 size"), "30 x 40 pts");
}

TEST_F(FilesFixture, APDFWithNoPageIsNotWrittenAndBeeps) {
    Document document;
    addFrame(document, {0, 0}, {50, 0});
    const fs::path plan = writeFile(root / "Plan.pelt", document);
    EditorWindowController& tab = openFile(plan);
    savePath = root / "Plan.pdf";
    files.exportFramesToPDF(tab);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(fs::exists(*savePath));
    EXPECT_TRUE(revealed.empty());
}

// ---- The file name menu

/// The rows of a menu as shown: titles, "-" for separators, hidden items left out; a submenu's rows
/// follow its title indented.
std::vector<std::string> rowsOf(QMenu& menu, const std::string& indent = "") {
    std::vector<std::string> rows;
    for (QAction* item : menu.actions()) {
        if (isHiddenItem(item))
            continue;
        rows.push_back(indent + (item->isSeparator() ? "-" : item->text().toStdString()));
        if (item->menu())
            for (const std::string& row : rowsOf(*item->menu(), indent + "  "))
                rows.push_back(row);
    }
    return rows;
}

QAction* itemNamed(QMenu& menu, const std::string& title) {
    for (QAction* item : menu.actions()) {
        if (item->text().toStdString() == title && !isHiddenItem(item))
            return item;
        if (item->menu())
            if (QAction* inner = itemNamed(*item->menu(), title))
                return inner;
    }
    return nullptr;
}

TEST_F(FilesFixture, TheFileNameMenuOffersTheFileCommandsWhileADocumentIsInFront) {
    auto hooks = std::make_shared<MenuHooks>();
    std::vector<std::string> calls;
    hooks->showVersionHistory = [&](EditorWindowController&) { calls.push_back("history"); };
    hooks->moveToTrash = [&](EditorWindowController&) { calls.push_back("trash"); };
    hooks->isStarred = [&](const fs::path& file) { return files.isStarred(file); };
    hooks->toggleStar = [&](const fs::path& file) { files.toggleStar(file); };
    hooks->showNewDocument = [&](Document document) {
        return &shell.addDocument(std::move(document), std::nullopt);
    };
    CommandItem::setFrontSource(
        [this] { return dynamic_cast<EditorWindowController*>(shell.host().active()); });
    const std::unique_ptr<QMenu> menu = buildFileNameMenu(hooks);

    EXPECT_EQ(rowsOf(*menu),
              (std::vector<std::string>{"Show version history", "Export…", "-", "Add to sidebar", "  Starred",
                                        "-", "File color profile", "  sRGB", "  Display P3", "-", "Duplicate",
                                        "Rename", "Go to folder", "Move file…", "Move to trash"}));
    EXPECT_EQ(itemNamed(*menu, "Export…")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));

    struct State {
        const char* front;
        std::vector<std::pair<std::string, bool>> enabled;
    };
    const auto enabledNow = [&](const std::vector<std::string>& titles) {
        std::vector<std::pair<std::string, bool>> out;
        for (const std::string& title : titles) {
            auto* item = qobject_cast<CommandItem*>(itemNamed(*menu, title));
            out.emplace_back(title, item && item->validate());
        }
        return out;
    };
    const std::vector<std::string> titles{"Show version history", "Starred",      "sRGB",
                                          "Display P3",           "Rename",       "Go to folder",
                                          "Move file…",           "Move to trash"};
    shell.host().showHome();
    EXPECT_EQ(enabledNow(titles), (std::vector<std::pair<std::string, bool>>{{"Show version history", false},
                                                                             {"Starred", false},
                                                                             {"sRGB", false},
                                                                             {"Display P3", false},
                                                                             {"Rename", false},
                                                                             {"Go to folder", false},
                                                                             {"Move file…", false},
                                                                             {"Move to trash", false}}))
        << "Home in front";
    shell.newDocument();
    EXPECT_EQ(enabledNow(titles), (std::vector<std::pair<std::string, bool>>{{"Show version history", true},
                                                                             {"Starred", false},
                                                                             {"sRGB", true},
                                                                             {"Display P3", false},
                                                                             {"Rename", true},
                                                                             {"Go to folder", false},
                                                                             {"Move file…", false},
                                                                             {"Move to trash", false}}))
        << "an untitled document in front";
    const fs::path plan = writeFile(root / "Plan.pelt", documentWith({"Mine"}));
    shell.open(root / "Plan.pelt"); // takes the untouched untitled tab
    EXPECT_EQ(enabledNow(titles), (std::vector<std::pair<std::string, bool>>{{"Show version history", true},
                                                                             {"Starred", true},
                                                                             {"sRGB", true},
                                                                             {"Display P3", false},
                                                                             {"Rename", true},
                                                                             {"Go to folder", true},
                                                                             {"Move file…", true},
                                                                             {"Move to trash", true}}))
        << "a file in front";
    EXPECT_TRUE(itemNamed(*menu, "sRGB")->isChecked());

    itemNamed(*menu, "Starred")->trigger();
    EXPECT_TRUE(files.isStarred(plan));
    qobject_cast<CommandItem*>(itemNamed(*menu, "Starred"))->validate();
    EXPECT_TRUE(itemNamed(*menu, "Starred")->isChecked());
    itemNamed(*menu, "Show version history")->trigger();
    itemNamed(*menu, "Move to trash")->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"history", "trash"}));
    itemNamed(*menu, "Duplicate")->trigger();
    auto* copy = dynamic_cast<EditorWindowController*>(shell.host().active());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->editor().document().name, "Plan (Copy)");
    CommandItem::setFrontSource({});
}

// ---- The application

TEST(BuildInfo, TheDescriptionNamesNumberCommitAndBranch) {
    struct Case {
        BuildInfo info;
        std::string description;
    };
    const Case cases[] = {
        {{"812", "9f3c2a17be", "main", false}, "Build 812 \u00b7 9f3c2a1"},
        {{"812", "9f3c2a17be", "colour-work", true},
         "Build 812 \u00b7 9f3c2a1 \u00b7 colour-work + uncommitted changes"},
        {{std::nullopt, "9f3c2a17be", "detached", std::nullopt}, "Build ? \u00b7 9f3c2a1"},
        {{}, "Build ?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.info.description(), c.description);
    EXPECT_EQ(BuildInfo::current().description().rfind("Build ", 0), 0u);
}

TEST(FileOperations, TheOpenDialogOffersDocumentsThenFigmaFiles) {
    EXPECT_EQ(FileOperations::openDialogFilter(),
              "Documents (*.pelt *.pelto);;Figma files (*.deck *.fig *.jam)");
    EXPECT_EQ(FileOperations::starKey("/home/me/Site map.pelt"), "file:///home/me/Site%20map.pelt");
}

// ---- The prompt sheets the commands ask through, answered as a person would

/// The file operations with their own dialogs: the prompt sheet over the window.
struct SheetFixture : shelltest::ShellBase {
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor, backups};
    FileOperations files{shell, settings};

    /// Runs `answer` on the prompt sheet once it shows (the command waits for it).
    static void whenASheetShows(std::function<void(PromptSheet&)> answer) {
        QTimer::singleShot(0, [answer = std::move(answer)] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* sheet = dynamic_cast<PromptSheet*>(widget);
                    sheet != nullptr && sheet->isVisible()) {
                    answer(*sheet);
                    return;
                }
            }
            ADD_FAILURE() << "no prompt sheet showed";
        });
    }
};

TEST_F(SheetFixture, RenameFileAsksThroughThePromptSheet) {
    EditorWindowController& tab = shell.newDocument();
    whenASheetShows([](PromptSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Rename file");
        ASSERT_EQ(sheet.buttonCount(), 2);
        EXPECT_EQ(sheet.button(0).title(), "Rename");
        EXPECT_EQ(sheet.button(1).title(), "Cancel");
        sheet.field(0).selectAll();
        QTest::keyClicks(&sheet.field(0), QStringLiteral("Atlas"));
        QTest::keyClick(&sheet.field(0), Qt::Key_Return);
    });
    files.renameFile(tab);
    EXPECT_EQ(tab.editor().document().name, "Atlas");

    whenASheetShows([](PromptSheet& sheet) {
        QTest::keyClicks(&sheet.field(0), QStringLiteral("Other"));
        QTest::keyClick(&sheet, Qt::Key_Escape);
    });
    files.renameFile(tab);
    EXPECT_EQ(tab.editor().document().name, "Atlas") << "Escape is Cancel";
}

TEST_F(SheetFixture, VersionHistoryPicksARowThroughThePromptSheet) {
    const fs::path plan = root / "Plan.pelt";
    {
        Document document;
        document.name = "Plan";
        CoordinatedFile::write(DocumentFile::containerData(document), plan, nullptr);
    }
    EditorWindowController* tab = shell.open(plan);
    ASSERT_TRUE(tab);
    NamedVersions::save(tab->editor().savableDocument(), plan, "First", at(2024, 5, 3, 14, 7, 9));
    NamedVersions::save(tab->editor().savableDocument(), plan, "Second", at(2024, 5, 3, 14, 8, 9));
    const std::size_t before = shell.host().tabs().size();
    whenASheetShows([](PromptSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Version history");
        ASSERT_NE(sheet.list(), nullptr);
        EXPECT_EQ(sheet.list()->count(), 2);
        ASSERT_EQ(sheet.buttonCount(), 3);
        EXPECT_EQ(sheet.button(1).title(), "Open as copy");
        QTest::mouseClick(&sheet.button(1), Qt::LeftButton);
    });
    files.showVersionHistory(*tab);
    EXPECT_EQ(shell.host().tabs().size(), before + 1) << "the first row opened as a copy";
}

} // namespace fileopstest
} // namespace pelto
