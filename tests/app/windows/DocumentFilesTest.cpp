// Documents and their files through the window shell: opening, saving in place, Save, and what the
// tab does when others change, move, trash or delete its file. The outside writer is this test
// writing files the way another program would (a new file renamed over the old one); the folder
// watcher's events are read with `drainEvents` instead of waiting for the event loop.

#include "WindowTestSupport.h"
#include "app/windows/CoordinatedFile.h"
#include "app/windows/DocumentPresenter.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "services/Autosave.h"
#include "services/SettingsStore.h"
#include "services/Trash.h"
#include "ui/home/HomeStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

namespace pelto {
namespace {

std::vector<std::string> topLevelNames(const Document& document) {
    std::vector<std::string> names;
    for (const NodeID id : document.children(document.pages().front())) {
        names.push_back(document.node(id)->name);
    }
    return names;
}

std::vector<std::uint8_t> fileWith(const std::vector<std::string>& names) {
    Document document;
    const NodeID page = document.pages().empty() ? document.addPage("Page 1") : document.pages().front();
    for (const std::string& name : names) {
        document.create(NodeKind::rectangle, name, page);
    }
    return DocumentFile::containerData(document);
}

std::vector<std::string> namesInFile(const std::filesystem::path& path) {
    return topLevelNames(DocumentFile::document(CoordinatedFile::read(path, nullptr)));
}

/// Replaces the file as another program would: a new file renamed over it, dated `ahead` seconds
/// later than the old one so the change is seen whatever the clock's grain.
void writeElsewhere(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                    double ahead = 2) {
    const auto before = std::filesystem::last_write_time(path);
    const std::filesystem::path temporary = path.parent_path() / ".outside-writer.tmp";
    {
        std::ofstream out(temporary, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::last_write_time(
        temporary, before + std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
                                std::chrono::duration<double>(ahead)));
    std::filesystem::rename(temporary, path);
}

struct FilesFixture : ::testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    windowtest::DroppingExecutor executor;
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor,
                      std::filesystem::path(folder.path().toStdString()) / "backups"};
    std::filesystem::path path = std::filesystem::path(folder.path().toStdString()) / "Logo.pelt";
    std::vector<WindowAlert> asked;
    int answer = WindowAlert::firstButton;

    FilesFixture() {
        WindowAlert::answerForChecks = [this](const WindowAlert& alert) {
            asked.push_back(alert);
            return answer;
        };
        CoordinatedFile::write(fileWith({"Circle"}), path, nullptr);
    }
    ~FilesFixture() override { WindowAlert::answerForChecks = nullptr; }

    EditorWindowController& openLogo() {
        EditorWindowController* tab = shell.open(path);
        EXPECT_NE(tab, nullptr);
        return *tab;
    }
    static void addLayer(EditorWindowController& tab, const std::string& name) {
        Editor& editor = tab.editor();
        editor.perform("Add",
                       [&](Document& d) { d.create(NodeKind::rectangle, name, editor.currentPage()); });
    }
    /// Lets a reload's read of the file finish away from the main thread and come back to it.
    static void settleReload() {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }
    /// Lets the autosave service's timer fire and the in-place write finish and report back.
    void settleAutosave() {
        clock->advance(WindowShell::autosaveMaxDelay + 1);
        shell.saver().waitForAutomaticSaves();
        QCoreApplication::sendPostedEvents();
        shell.autosave().waitUntilIdle();
    }
};

TEST_F(FilesFixture, OpeningTwiceShowsTheSameTab) {
    EditorWindowController& tab = openLogo();
    EXPECT_EQ(tab.title(), "Logo");
    EXPECT_EQ(topLevelNames(tab.editor().document()), std::vector<std::string>{"Circle"});
    EXPECT_EQ(shell.open(folder.path().toStdString() + "/./Logo.pelt"), &tab);
    EXPECT_EQ(shell.host().tabs().size(), 1u);
    EXPECT_EQ(shell.open(std::filesystem::path(folder.path().toStdString()) / "Missing.pelt"), nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "The document \u201cMissing.pelt\u201d could not be opened.");
}

TEST_F(FilesFixture, AnEditSavesItselfWithoutABackup) {
    EditorWindowController& tab = openLogo();
    addLayer(tab, "Square");
    EXPECT_TRUE(tab.editor().hasUnsavedChanges());
    EXPECT_FALSE(tab.showsUnsavedMark()) << "a document that saves itself shows no dot";
    settleAutosave();
    EXPECT_FALSE(tab.editor().hasUnsavedChanges());
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"Circle", "Square"}));
    EXPECT_FALSE(shell.autosave().backupFolder(tab.editor()));

    tab.editor().undo();
    settleAutosave();
    EXPECT_EQ(namesInFile(path), std::vector<std::string>{"Circle"}) << "the undo is saved too";
    EXPECT_TRUE(asked.empty());
}

TEST_F(FilesFixture, SaveDuringAnAutomaticWriteKeepsTheNewestContent) {
    EditorWindowController& tab = openLogo();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    shell.saver().beforeWrite = [released](const std::filesystem::path&) { released.wait(); };
    addLayer(tab, "Square");
    clock->advance(WindowShell::autosaveMaxDelay + 1);
    EXPECT_TRUE(shell.saver().isWriting(tab));
    addLayer(tab, "Triangle");
    release.set_value();
    EXPECT_TRUE(tab.saveDocument(false));
    QCoreApplication::sendPostedEvents(); // the automatic write's completion lands after the save
    shell.saver().waitForAutomaticSaves();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"Circle", "Square", "Triangle"}));
    EXPECT_FALSE(tab.editor().hasUnsavedChanges());
    EXPECT_TRUE(asked.empty()) << "the tab's own writes raise no conflict";
}

TEST_F(FilesFixture, AFileReplacedBeforeTheQueuedWriteRunsIsNotOverwritten) {
    EditorWindowController& tab = openLogo();
    std::vector<std::string> logged;
    shell.saver().log = [&](const std::string& line) { logged.push_back(line); };
    // The write was allowed when queued; another program replaces the file before it runs.
    shell.saver().beforeWrite = [this](const std::filesystem::path& target) {
        writeElsewhere(target, fileWith({"Theirs"}));
    };
    std::vector<QString> toasts;
    QObject::connect(&ToastCenter::instance(), &ToastCenter::posted, &tab,
                     [&](const Editor*, const QString& message) { toasts.push_back(message); });
    addLayer(tab, "Mine");
    settleAutosave();
    EXPECT_EQ(namesInFile(path), std::vector<std::string>{"Theirs"}) << "the other program's file stays";
    EXPECT_TRUE(tab.editor().hasUnsavedChanges());
    EXPECT_TRUE(shell.saver().isWarned(tab));
    EXPECT_TRUE(tab.showsUnsavedMark());
    EXPECT_TRUE(shell.autosave().backupFolder(tab.editor())) << "the crash backup holds the changes";
    ASSERT_EQ(logged.size(), 1u);
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(
        toasts.back(),
        QStringLiteral(
            "Couldn\u2019t save \u201cLogo\u201d automatically. Use Save local copy\u2026 (Shift+Ctrl+S) to "
            "keep your changes."));
}

TEST_F(FilesFixture, OutsideChangeReloadsSilentlyWhenClean) {
    EditorWindowController& tab = openLogo();
    writeElsewhere(path, fileWith({"Circle", "Star"}));
    tab.presenter()->drainEvents();
    EXPECT_EQ(topLevelNames(tab.editor().document()), std::vector<std::string>{"Circle"})
        << "the other version was read on the main thread";
    settleReload();
    EXPECT_EQ(topLevelNames(tab.editor().document()), (std::vector<std::string>{"Circle", "Star"}));
    EXPECT_FALSE(tab.editor().hasUnsavedChanges());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(tab.toast().text(), QStringLiteral("Updated with the version saved elsewhere"));
    // Saving right after asks nothing: the reload noted the new date.
    EXPECT_TRUE(tab.saveDocument(false));
    EXPECT_TRUE(asked.empty());
}

// The other version is read while the window goes on; what happens to the tab meanwhile decides
// whether it is still shown when it comes back.
TEST_F(FilesFixture, WhatHappensWhileTheOtherVersionIsReadDecidesWhetherItIsShown) {
    struct Case {
        const char* name;
        std::function<void(EditorWindowController&)> meanwhile;
        std::vector<std::string> shown;
        std::size_t questions;
    };
    const std::filesystem::path moved = path.parent_path() / "Moved.pelt";
    const Case cases[] = {
        {"nothing", [](EditorWindowController&) {}, {"Circle", "Theirs"}, 0},
        {"an edit here", [](EditorWindowController& tab) { addLayer(tab, "Mine"); }, {"Circle", "Mine"}, 1},
        {"the file moved",
         [&](EditorWindowController& tab) { tab.editor().setFilePath(moved.string()); },
         {"Circle"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path = path.parent_path() / (std::string(c.name) + ".pelt"); // a tab of its own
        CoordinatedFile::write(fileWith({"Circle"}), path, nullptr);
        asked.clear();
        answer = WindowAlert::firstButton; // Keep Mine
        EditorWindowController& tab = openLogo();
        writeElsewhere(path, fileWith({"Circle", "Theirs"}));
        tab.presenter()->drainEvents();
        c.meanwhile(tab);
        settleReload();
        EXPECT_EQ(topLevelNames(tab.editor().document()), c.shown);
        EXPECT_EQ(asked.size(), c.questions);
    }
}

TEST_F(FilesFixture, OutsideChangeWithEditsAsksOnceAndKeepMineHolds) {
    EditorWindowController& tab = openLogo();
    tab.editor().markUnsaved();
    answer = WindowAlert::firstButton; // Keep Mine
    writeElsewhere(path, fileWith({"Theirs"}));
    tab.presenter()->drainEvents();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "\u201cLogo\u201d Changed Somewhere Else");
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Keep Mine", "Show Other Version"}));
    writeElsewhere(path, fileWith({"Theirs", "Again"}));
    tab.presenter()->drainEvents();
    EXPECT_EQ(asked.size(), 1u) << "after Keep Mine nothing asks again";
    EXPECT_EQ(topLevelNames(tab.editor().document()), std::vector<std::string>{"Circle"});

    // Save then finds the dates apart and offers to keep both versions.
    answer = WindowAlert::firstButton; // Keep Both
    EXPECT_TRUE(tab.saveDocument(false));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].buttons, (std::vector<std::string>{"Keep Both", "Replace", "Cancel"}));
    const auto copy = CoordinatedFile::freeSibling(path, CoordinatedFile::computerName());
    EXPECT_EQ(tab.editor().filePath(),
              std::optional<std::string>(path.parent_path() /
                                         ("Logo (" + CoordinatedFile::computerName() + ").pelt")));
    EXPECT_NE(copy, path);
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"Theirs", "Again"})) << "the other version stays";
}

// After Keep Mine the document differs from its file, which may no longer be written in place: the
// title and the tab show the unsaved mark at once, whether the change here was saved-pending edits or
// a text still being typed.
TEST_F(FilesFixture, KeepMineShowsTheUnsavedMark) {
    struct Case {
        const char* name;
        std::function<void(EditorWindowController&)> changeHere;
    };
    const Case cases[] = {
        {"unsaved changes", [](EditorWindowController& tab) { tab.editor().markUnsaved(); }},
        {"a text being typed",
         [this](EditorWindowController& tab) {
             Editor& editor = tab.editor();
             NodeID text{};
             editor.perform("Add",
                            [&](Document& d) { text = d.create(NodeKind::text, "T", editor.currentPage()); });
             settleAutosave();
             ASSERT_FALSE(editor.hasUnsavedChanges());
             tab.interaction().beginTextEditing(text, std::nullopt, true, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path = path.parent_path() / (std::string(c.name) + ".pelt"); // a tab of its own
        CoordinatedFile::write(fileWith({"Circle"}), path, nullptr);
        asked.clear();
        EditorWindowController& tab = openLogo();
        c.changeHere(tab);
        EXPECT_FALSE(shell.host().isWindowModified()) << "saved in place, so no mark yet";
        answer = WindowAlert::firstButton; // Keep Mine
        writeElsewhere(path, fileWith({"Theirs"}));
        tab.presenter()->drainEvents();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(tab.showsUnsavedMark());
        EXPECT_TRUE(shell.host().isWindowModified());
        tab.interaction().endTextEditing(true);
    }
}

TEST_F(FilesFixture, ShowOtherVersionReloads) {
    EditorWindowController& tab = openLogo();
    tab.editor().markUnsaved();
    answer = WindowAlert::secondButton;
    writeElsewhere(path, fileWith({"Theirs"}));
    tab.presenter()->drainEvents();
    settleReload();
    EXPECT_EQ(topLevelNames(tab.editor().document()), std::vector<std::string>{"Theirs"});
    EXPECT_FALSE(tab.editor().hasUnsavedChanges());
}

TEST_F(FilesFixture, AnOutsideRenameIsFollowed) {
    EditorWindowController& tab = openLogo();
    const auto renamed = path.parent_path() / "Brand.pelt";
    std::filesystem::rename(path, renamed);
    tab.presenter()->drainEvents();
    EXPECT_EQ(tab.editor().filePath(), std::optional<std::string>(renamed.string()));
    EXPECT_EQ(tab.title(), "Brand");
    addLayer(tab, "Square");
    settleAutosave();
    EXPECT_EQ(namesInFile(renamed), (std::vector<std::string>{"Circle", "Square"}))
        << "later saves go to the new file";
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Another program moves the open file, or a folder it is in: the file within its folder, into a folder
// nobody watches (the file is followed by its inode), there after the tab's own save replaced the file
// under its name, before the events of that save were read; its folder renamed, moved into another
// folder, the folder that holds its folder renamed, and its folder renamed while an automatic save of
// an edit was on its way to the old place. The tab follows each time, what was not saved before is
// saved where the file went, and later saves, automatic and Save, go there too, never to its old place.
TEST_F(FilesFixture, AnOutsideMoveIsFollowedIntoAnyFolder) {
    namespace fs = std::filesystem;
    const fs::path top = path.parent_path();
    /// Moves `what` to `to`, the folders on the way made, and answers where `file`, in `what` or
    /// `what` itself, is then.
    const auto move = [](const fs::path& file, const fs::path& what, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::rename(what, to);
        return file == what ? to : to / file.lexically_relative(what);
    };
    struct Case {
        const char* label;
        std::function<fs::path(const fs::path& file)> moveIt;
        /// What the tab does before, or as, the file moves: nothing, Save, an edit whose automatic
        /// save is under way as it moves, or an automatic save that gave the file its name the moment
        /// before it moved (the move read before that save could tell the tab what it wrote).
        enum class Before { nothing, save, edit, landing } before = Before::nothing;
    };
    using Before = Case::Before;
    const Case cases[] = {
        {"within its folder", [&](const fs::path& f) { return move(f, f, f.parent_path() / "Within.pelt"); }},
        {"into another folder", [&](const fs::path& f) { return move(f, f, top / "Elsewhere" / "Into.pelt"); }},
        {"into another folder after a save",
         [&](const fs::path& f) { return move(f, f, top / "Further" / "After.pelt"); }, Before::save},
        {"into another folder the moment an automatic save landed",
         [&](const fs::path& f) { return move(f, f, top / "Landed" / "Landed.pelt"); }, Before::landing},
        {"its folder renamed",
         [&](const fs::path& f) { return move(f, f.parent_path(), top / "Further renamed"); }},
        {"its folder moved into another folder after a save",
         [&](const fs::path& f) { return move(f, f.parent_path(), top / "Elsewhere" / "Further renamed"); },
         Before::save},
        {"the folder of its folder renamed",
         [&](const fs::path& f) { return move(f, f.parent_path().parent_path(), top / "Elsewhere renamed"); }},
        {"its folder renamed while a save is on its way",
         [&](const fs::path& f) { return move(f, f.parent_path(), f.parent_path().parent_path() / "Again"); },
         Before::edit},
    };
    EditorWindowController& tab = openLogo();
    std::vector<std::string> names{"Circle"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path from = *tab.editor().filePath();
        fs::path to;
        if (c.before == Before::save) {
            addLayer(tab, "Saved before the move");
            names.push_back("Saved before the move");
            ASSERT_TRUE(tab.saveDocument(false));
            tab.presenter()->drainEvents();
        }
        if (c.before == Before::edit) {
            // Another program moves the folder once the automatic save of this edit is under way.
            addLayer(tab, "Edited before the move");
            names.push_back("Edited before the move");
            std::atomic<bool> moved = false;
            shell.saver().beforeWrite = [&](const fs::path&) {
                if (!moved.exchange(true))
                    to = c.moveIt(from);
            };
            settleAutosave();
            shell.saver().beforeWrite = nullptr;
        } else if (c.before == Before::landing) {
            addLayer(tab, "Saved as it moved");
            names.push_back("Saved as it moved");
            // The tab's watcher reads the move at once, between the save's rename and its telling the
            // tab what it wrote; the main thread, which reads it in use, waits for the save meanwhile.
            std::atomic<bool> moved = false;
            CoordinatedFile::landedForChecks = [&](const fs::path& written) {
                if (moved.exchange(true))
                    return;
                to = c.moveIt(written);
                tab.presenter()->drainEvents();
            };
            settleAutosave();
            CoordinatedFile::landedForChecks = nullptr;
        } else {
            to = c.moveIt(from);
        }
        ASSERT_TRUE(fs::exists(to));
        tab.presenter()->drainEvents();
        clock->advance(DocumentPresenter::deletionRecheck);
        EXPECT_EQ(tab.editor().filePath(), std::optional<std::string>(to.string()));
        settleAutosave();
        EXPECT_FALSE(tab.editor().hasUnsavedChanges()) << "a move was taken for a deletion";
        EXPECT_EQ(namesInFile(to), names) << "what was not saved before the move is saved where it went";
        addLayer(tab, c.label);
        names.push_back(c.label);
        settleAutosave();
        EXPECT_EQ(namesInFile(to), names) << "later automatic saves go to the file where it went";
        addLayer(tab, std::string(c.label) + ", saved");
        names.push_back(std::string(c.label) + ", saved");
        EXPECT_TRUE(tab.saveDocument(false));
        EXPECT_EQ(namesInFile(to), names) << "Save writes the file where it went";
        EXPECT_FALSE(fs::exists(from)) << "the file was written again at its old place";
        tab.presenter()->drainEvents();
    }
    EXPECT_TRUE(asked.empty());
}

// The file, or the folder it is in, moved to the Trash: the tab stays open, unsaved and without a
// file, and says so.
TEST_F(FilesFixture, ATrashedFileStaysOpenUnsaved) {
    struct Case {
        const char* label;
        bool itsFolder;
    };
    const Case cases[] = {{"the file trashed", false}, {"its folder trashed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path folder = path.parent_path() / c.label;
        path = folder / "Logo.pelt"; // a tab of its own
        std::filesystem::create_directories(folder);
        CoordinatedFile::write(fileWith({"Circle"}), path, nullptr);
        EditorWindowController& tab = openLogo();
        Trash::moveToTrash(c.itsFolder ? folder : path);
        ASSERT_NE(tab.presenter(), nullptr);
        tab.presenter()->drainEvents();
        EXPECT_FALSE(tab.editor().filePath());
        EXPECT_TRUE(tab.editor().hasUnsavedChanges());
        EXPECT_EQ(tab.presenter(), nullptr);
        EXPECT_EQ(tab.toast().text(), QStringLiteral("The file was moved to the Trash. Save to keep it."));
        path = folder.parent_path() / "Logo.pelt";
    }
    EXPECT_EQ(shell.host().tabs().size(), 2u);
}

TEST_F(FilesFixture, ADeletedFileStaysOpenUnsavedAtItsPath) {
    EditorWindowController& tab = openLogo();
    std::filesystem::remove(path);
    tab.presenter()->drainEvents();
    EXPECT_FALSE(tab.editor().hasUnsavedChanges()) << "looked at again after 0.3 s";
    clock->advance(DocumentPresenter::deletionRecheck);
    EXPECT_TRUE(tab.editor().hasUnsavedChanges());
    EXPECT_EQ(tab.editor().filePath(), std::optional<std::string>(path.string()));
    EXPECT_TRUE(tab.saveDocument(false));
    EXPECT_EQ(namesInFile(path), std::vector<std::string>{"Circle"});
}

TEST_F(FilesFixture, ANewDocumentSavesWhereTheDialogSays) {
    EditorWindowController& tab = shell.newDocument();
    EXPECT_TRUE(tab.showsUnsavedMark() == tab.editor().hasUnsavedChanges());
    const auto target = path.parent_path() / "Fresh";
    shell.chooseSavePath = [&](const EditorWindowController&) { return std::optional(target); };
    EXPECT_TRUE(tab.saveDocument(false));
    EXPECT_EQ(tab.editor().filePath(), std::optional<std::string>(target.string() + ".pelt"));
    EXPECT_EQ(tab.title(), "Fresh");
    EXPECT_EQ(tab.toast().text(), QStringLiteral("Saved \u201cFresh\u201d")) << "the save says it saved";
    shell.chooseSavePath = [](const EditorWindowController&) {
        return std::optional<std::filesystem::path>();
    };
    EXPECT_FALSE(tab.saveDocument(true)) << "a cancelled dialog saves nothing";
}

TEST_F(FilesFixture, AnOutsideRenameMovesHomesRecentsAndStars) {
    SettingsStore settings((std::filesystem::path(folder.path().toStdString()) / "settings.ini").string());
    HomeStore home(settings, (std::filesystem::path(folder.path().toStdString()) / "Drafts").string(), clock);
    shell.homeStore = &home;
    EditorWindowController& tab = openLogo();
    home.setStarred(path.string(), false, true);
    ASSERT_FALSE(home.recents().empty());
    const auto renamed = path.parent_path() / "Brand.pelt";
    std::filesystem::rename(path, renamed);
    tab.presenter()->drainEvents();
    ASSERT_EQ(tab.editor().filePath(), std::optional<std::string>(renamed.string()));
    EXPECT_EQ(home.recents().front().path, renamed.string());
    EXPECT_EQ(home.starredFiles(), std::vector<std::string>{renamed.string()});

    // Opening it again brings its tab to the front and notes it as opened.
    EditorWindowController& other = shell.newDocument();
    shell.host().activate(&other);
    EXPECT_EQ(shell.open(renamed), &tab);
    EXPECT_EQ(shell.host().active(), &tab);
    EXPECT_EQ(home.recents().front().path, renamed.string());
    shell.homeStore = nullptr;
}

TEST_F(FilesFixture, ANeverSavedDocumentIsProposedInTheDraftsFolder) {
    const std::filesystem::path drafts =
        std::filesystem::path(folder.path().toStdString()) / "Home" / "Drafts";
    SettingsStore settings((std::filesystem::path(folder.path().toStdString()) / "settings.ini").string());
    HomeStore home(settings, drafts.string(), clock);
    shell.homeStore = &home;
    EditorWindowController& fresh = shell.newDocument();
    EXPECT_EQ(shell.proposedSavePath(fresh), drafts / (fresh.title() + ".pelt"));
    EXPECT_TRUE(std::filesystem::is_directory(drafts)) << "made when missing";
    EditorWindowController& saved = openLogo();
    EXPECT_EQ(shell.proposedSavePath(saved), std::filesystem::path("Logo.pelt")) << "no folder chosen";
    shell.homeStore = nullptr;
}

TEST_F(FilesFixture, SaveIsRefusedWhileFilesAreBeingMoved) {
    EditorWindowController& tab = openLogo();
    addLayer(tab, "Square");
    bool moving = true;
    shell.host().busy = [&] { return moving; };
    EXPECT_FALSE(tab.saveDocument(false));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().message, "Files Are Being Moved");
    EXPECT_EQ(namesInFile(path), std::vector<std::string>{"Circle"});
    moving = false;
    EXPECT_TRUE(tab.saveDocument(false));
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"Circle", "Square"}));
    shell.host().busy = nullptr;
}

TEST_F(FilesFixture, ClosingAnEditedTabSavesInPlaceWithoutAsking) {
    EditorWindowController& tab = openLogo();
    addLayer(tab, "Square");
    EXPECT_TRUE(tab.confirmClose());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"Circle", "Square"}));
}

TEST_F(FilesFixture, InlineRenameMovesTheFile) {
    EditorWindowController& tab = openLogo();
    shell.setFileName(tab, "  Brand ");
    const auto renamed = path.parent_path() / "Brand.pelt";
    EXPECT_EQ(tab.editor().filePath(), std::optional<std::string>(renamed.string()));
    EXPECT_TRUE(std::filesystem::exists(renamed));
    CoordinatedFile::write(fileWith({"Other"}), path, nullptr);
    shell.setFileName(tab, "Logo");
    EXPECT_EQ(tab.editor().filePath(), std::optional<std::string>(renamed.string()))
        << "never over another file";
    EXPECT_EQ(asked.size(), 1u);
}

TEST(TrashRule, PathsInTrashFolders) {
    const std::string uid = std::to_string(::getuid());
    struct Case {
        std::filesystem::path path;
        bool expected;
    };
    const Case cases[] = {
        {Trash::homeTrash() / "Logo.pelt", true},
        {"/media/disk/.Trash-" + uid + "/files/Logo.pelt", true},
        {"/media/disk/.Trash/" + uid + "/files/Logo.pelt", true},
        {"/Volumes/x/.Trashes/501/Logo.pelt", true},
        {"/home/me/Trash talk/Logo.pelt", false},
        {"/home/me/.Trash-notes/Logo.pelt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isInTrash(c.path), c.expected) << c.path;
    }
}

// Home renames and trashes files with the application's file-moved routine: an open tab follows its
// file, and its next automatic save never brings the old file back.
TEST_F(FilesFixture, AFileHomeRenamesOrTrashesIsFollowedByItsTab) {
    EditorWindowController& tab = openLogo();
    SettingsStore settings((std::filesystem::path(folder.path().toStdString()) / "settings.ini").string());
    HomeStore home(settings, folder.path().toStdString(), clock);
    home.willMove = [this](const std::string& p) { shell.settleSavesUnder(p); };
    home.fileMoved = [this](const std::string& from, const std::string& to) { shell.filesMoved(from, to); };
    addLayer(tab, "Square");
    clock->advance(WindowShell::autosaveMaxDelay + 1); // an automatic save is under way

    shell.homeStore = &home;
    settleAutosave();
    EXPECT_EQ(home.recents().front().path, path.string()) << "a saved file is noted as opened";
    addLayer(tab, "Square 2");
    clock->advance(WindowShell::autosaveMaxDelay + 1); // an automatic save is under way

    home.rename(*HomeFiles::item(path, std::nullopt, false), "Brand");
    const auto renamed = path.parent_path() / "Brand.pelt";
    EXPECT_EQ(tab.editor().filePath(), std::optional<std::string>(renamed.string()));
    QCoreApplication::sendPostedEvents(); // the settled write reports back
    addLayer(tab, "Triangle");
    settleAutosave();
    EXPECT_FALSE(std::filesystem::exists(path)) << "no save recreates the old name";
    EXPECT_EQ(namesInFile(renamed), (std::vector<std::string>{"Circle", "Square", "Square 2", "Triangle"}));

    home.moveToTrash({*HomeFiles::item(renamed, std::nullopt, false)});
    EXPECT_FALSE(tab.editor().filePath());
    addLayer(tab, "Star");
    settleAutosave();
    EXPECT_FALSE(std::filesystem::exists(renamed));
    shell.homeStore = nullptr;
}

} // namespace
} // namespace pelto
