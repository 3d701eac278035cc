// The developer checks of the document files: real tabs against real files in a fresh temporary
// folder, with another program playing the other computer. That program is a separate process (the
// system's file tools: `mv` replaces, moves and trashes, `rm` deletes), so the tabs hear of it only the
// way they hear of any outside change, through the folder watcher.
//
// Each routine turns the main event loop itself while it waits, answers every alert through
// `WindowAlert::answerForChecks` (recording it), and returns its failure lines; it prints nothing.

#include "app/canvas/TileRenderer.h"
#include "app/windows/CoordinatedFile.h"
#include "app/windows/DocumentPresenter.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/WindowAlert.h"
#include "core/document/file/DocumentFile.h"
#include "core/model/Date.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "services/Autosave.h"
#include "services/BackupFolder.h"
#include "services/Trash.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <cstdlib>

#include <chrono>
#include <fstream>
#include <set>

namespace pelto {
namespace {

/// Runs the main event loop for `seconds`.
void pause(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

/// Turns the event loop in steps of `step` until `done` holds or `limit` seconds passed. The limit is
/// generous: on a busy machine a slow write makes the saver back off before the next one.
bool waitUntil(const std::function<bool()>& done, double limit = 15, double step = 0.05) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pause(step);
    }
    return true;
}

std::filesystem::path freshFolder(const std::string& prefix) {
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // A temporary folder that cannot be used is no reason to abort: the checks then fail in their own
    // words, writing under the place the environment names.
    std::error_code unusable;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(unusable);
    if (unusable) {
        const char* named = std::getenv("TMPDIR");
        temporary = named != nullptr && *named != '\0' ? named : "/tmp";
    }
    std::filesystem::path folder = temporary / (prefix + id);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

/// A one-page document with one 40 × 40 rectangle per name.
Document version(const std::vector<std::string>& rectangles) {
    Document document;
    for (const std::string& name : rectangles) {
        document.create(NodeKind::rectangle, name, document.pages().front(), std::nullopt, [](Node& n) {
            n.size = {40, 40};
        });
    }
    return document;
}

std::optional<std::vector<std::uint8_t>> bytesOf(const Document& document) {
    try {
        return DocumentFile::containerData(document);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool writePlain(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::set<std::string> namesIn(const Document& document) {
    std::set<std::string> names;
    for (const NodeID page : document.pages()) {
        for (const NodeID id : document.descendants(page)) {
            if (const Node* node = document.find(id))
                names.insert(node->name);
        }
    }
    return names;
}

std::set<std::string> namesInFile(const std::filesystem::path& path) {
    try {
        return namesIn(DocumentFile::document(CoordinatedFile::read(path, nullptr)));
    } catch (const std::exception&) {
        return {};
    }
}

/// The other program: runs `program` with `arguments` as a process of its own and waits (turning
/// the event loop) at most 4 s for it; errors are ignored, as another program's would be.
void elsewhere(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(4000))
        return;
    waitUntil([&] { return process.state() == QProcess::NotRunning; });
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
}

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

/// Another program saves `bytes` over `path`: a whole new file written aside, then renamed over it.
void writeElsewhere(const std::filesystem::path& staging, const std::vector<std::uint8_t>& bytes,
                    const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::create_directories(staging.parent_path(), ignored);
    if (!writePlain(staging, bytes))
        return;
    elsewhere(QStringLiteral("mv"), {QStringLiteral("-f"), q(staging), q(path)});
}

/// What every routine puts back on its way out: the caller's alert hook and the folder.
struct Restore {
    std::function<int(const WindowAlert&)> hook = WindowAlert::answerForChecks;
    std::filesystem::path folder;
    ~Restore() {
        WindowAlert::answerForChecks = hook;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

/// What the tabs of a check draw with: never shown, so nothing is drawn.
struct TabParts {
    std::shared_ptr<EditorClock> clock = EditorClock::system();
    std::shared_ptr<TileRenderer> renderer{makeSceneTileRenderer(nullptr)};

    std::unique_ptr<EditorWindowController> tab(Document document,
                                                const std::optional<std::filesystem::path>& path) {
        auto editor = std::make_unique<Editor>(Document(), clock);
        editor->load(std::move(document), path ? std::optional<std::string>(path->string()) : std::nullopt);
        auto controller =
            std::make_unique<EditorWindowController>(std::move(editor), renderer, threadExecutor(), clock);
        if (path)
            controller->noteDiskState();
        return controller;
    }
};

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts)
        out += (out.empty() ? "" : ", ") + text;
    return out;
}

} // namespace

std::vector<std::string> DocumentPresenter::fileChecks() {
    Restore restore;
    restore.folder = freshFolder("pelto-presenter-");
    const std::filesystem::path folder = restore.folder;
    const std::filesystem::path staging = folder / ".elsewhere" / "staging.pelt";
    std::vector<std::string> failures;
    std::vector<std::string> asked;
    const auto recording = [&asked](const WindowAlert& alert) {
        asked.push_back(alert.message);
        return WindowAlert::thirdButton;
    };
    WindowAlert::answerForChecks = recording;

    const std::filesystem::path shared = folder / "Shared Draft.pelt";
    const std::optional<std::vector<std::uint8_t>> base = bytesOf(version({"A"}));
    if (!base || !writePlain(shared, *base))
        return {"file checks: could not write a test file"};
    TabParts parts;

    auto first = parts.tab(version({"A"}), shared);
    Editor& editor1 = first->editor();
    pause(0.3);
    if (editor1.hasUnsavedChanges())
        failures.emplace_back("file checks: a file just opened has no unsaved changes");
    if (!first->presenter() || first->presenter()->path() != standardizedPath(shared))
        failures.emplace_back("file checks: the open file is watched");

    pause(1.2);
    if (const auto b = bytesOf(version({"B"})))
        writeElsewhere(staging, *b, shared);
    const auto showsB = [&] {
        return namesIn(editor1.document()).contains("B") && !editor1.hasUnsavedChanges();
    };
    if (!waitUntil(showsB)) {
        const auto now = fileStamp(shared);
        failures.push_back(
            "file checks: a version saved elsewhere is shown when nothing is unsaved (B shown " +
            std::string(namesIn(editor1.document()).contains("B") ? "true" : "false") + ", unsaved " +
            (editor1.hasUnsavedChanges() ? "true" : "false") + ", disk " +
            (first->diskStamp() ? std::to_string(first->diskStamp()->modified) : "none") + " now " +
            (now ? std::to_string(now->modified) : "none") + ")");
    }

    const std::int64_t nodes = editor1.document().nodeCount();
    if (!first->saveDocument(false))
        failures.emplace_back("file checks: saving to a watched file works");
    if (!asked.empty()) {
        failures.push_back(
            "file checks: saving after taking another computer's version asks nothing (asked: " +
            joined(asked) + ")");
        asked.clear();
    }
    pause(0.5);
    if (editor1.document().nodeCount() != nodes || editor1.hasUnsavedChanges())
        failures.emplace_back("file checks: saving does not reload");

    const std::filesystem::path renamed = folder / "Renamed.pelt";
    elsewhere(QStringLiteral("mv"), {q(shared), q(renamed)});
    if (!waitUntil([&] { return editor1.filePath() && editor1.filePath()->ends_with("Renamed.pelt"); }))
        failures.emplace_back("file checks: a renamed file keeps saving to its new name");

    elsewhere(QStringLiteral("rm"), {QStringLiteral("-f"), q(renamed)});
    if (!waitUntil([&] { return editor1.hasUnsavedChanges(); }))
        failures.emplace_back("file checks: a file deleted elsewhere stays open as unsaved");

    const std::filesystem::path kept = folder / "Kept.pelt";
    if (writePlain(kept, *base)) {
        auto second = parts.tab(version({"A"}), kept);
        Editor& editor2 = second->editor();
        editor2.markUnsaved();
        int questions = 0;
        WindowAlert::answerForChecks = [&questions](const WindowAlert&) {
            ++questions;
            return WindowAlert::firstButton; // "Keep Mine"
        };
        for (int n = 0; n < 2; ++n) {
            pause(1.2);
            if (const auto c = bytesOf(version({"C" + std::to_string(n)})))
                writeElsewhere(staging, *c, kept);
            if (n == 0)
                waitUntil([&] { return questions == 1; });
        }
        pause(1.0);
        WindowAlert::answerForChecks = recording;
        if (questions != 1)
            failures.push_back(
                "file checks: unsaved changes and a version from elsewhere ask once, then Keep "
                "Mine holds (asked " +
                std::to_string(questions) + " times)");
        if (!namesIn(editor2.document()).contains("A") || !editor2.hasUnsavedChanges())
            failures.emplace_back("file checks: Keep Mine keeps the changes here");

        // The freedesktop trash of the home folder, where a file manager puts it; the check's own
        // name there, removed again below.
        const std::filesystem::path trashFiles = Trash::homeTrash() / "files";
        const std::filesystem::path trashed =
            trashFiles /
            ("pelto-check-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".pelt");
        std::error_code ignored;
        std::filesystem::create_directories(trashFiles, ignored);
        elsewhere(QStringLiteral("mv"), {q(kept), q(trashed)});
        if (!waitUntil([&] { return !editor2.filePath().has_value(); }))
            failures.emplace_back("file checks: a file moved to the Trash is no longer saved there");
        second->stopPresenting();
        std::filesystem::remove(trashed, ignored);
    }

    writePlain(folder / "Logo (Studio Mac).pelt", {});
    if (!CoordinatedFile::freeSibling(folder / "Logo.pelt", "Studio Mac")
             .string()
             .ends_with("Logo (Studio Mac) 2.pelt"))
        failures.emplace_back("file checks: a taken conflict name gets \" 2\"");

    if (!asked.empty())
        failures.push_back("file checks: no question was expected (asked: " + joined(asked) + ")");
    first->stopPresenting();
    return failures;
}

std::vector<std::string> EditorWindowController::autosaveChecks(
    const std::function<bool(const RecoveredBackup&, bool alreadyOpen)>& backupFollowsFile) {
    Restore restore;
    restore.folder = freshFolder("pelto-autosave-");
    const std::filesystem::path folder = restore.folder;
    std::vector<std::string> failures;
    std::vector<std::string> asked;
    WindowAlert::answerForChecks = [&asked](const WindowAlert& alert) {
        asked.push_back(alert.message);
        return WindowAlert::thirdButton;
    };
    const auto check = [&failures](bool holds, const std::string& label) {
        if (!holds)
            failures.push_back("autosave: " + label);
    };

    const Document start = version({"Start"});
    const std::optional<std::vector<std::uint8_t>> base = bytesOf(start);
    if (!base || !writePlain(folder / "Autosaved.pelt", *base))
        return {"autosave: could not write a test file"};
    for (const char* name : {"Close.pelt", "Dot.pelt", "Follow.pelt"})
        writePlain(folder / name, *base);

    TabParts parts;
    InPlaceSaver saver(parts.clock);
    // Tabs are destroyed before the services that track their editors.
    std::vector<std::unique_ptr<Autosave>> services;
    std::vector<std::unique_ptr<EditorWindowController>> opened;
    const auto controllerOf = [&opened](const Editor& editor) -> EditorWindowController* {
        for (const auto& tab : opened) {
            if (&tab->editor() == &editor)
                return tab.get();
        }
        return nullptr;
    };
    const auto makeAutosave = [&]() -> Autosave& {
        auto service = std::make_unique<Autosave>(folder / "Backups", 0.2, 1.0, parts.clock);
        Autosave* raw = service.get();
        service->saveInPlace = [&saver, controllerOf, raw](Editor& editor) {
            EditorWindowController* controller = controllerOf(editor);
            return controller && saver.saveInPlace(*controller, *raw);
        };
        service->fileDate = [controllerOf](Editor& editor) -> std::optional<double> {
            const EditorWindowController* controller = controllerOf(editor);
            if (!controller || !controller->diskStamp())
                return std::nullopt;
            return controller->diskStamp()->modified - Date::referenceDateSinceUnixEpoch;
        };
        services.push_back(std::move(service));
        return *raw;
    };
    const auto open = [&](std::optional<std::filesystem::path> path, Document document,
                          Autosave& service) -> EditorWindowController& {
        auto controller = parts.tab(std::move(document), path);
        controller->saver = &saver;
        controller->closed = [&saver](EditorWindowController& c) { saver.closed(c); };
        service.track(controller->editor());
        opened.push_back(std::move(controller));
        return *opened.back();
    };
    const auto addRect = [](Editor& editor, const std::string& name) {
        editor.perform("Add", [&](Document& d) {
            d.create(NodeKind::rectangle, name, d.pages().front(), std::nullopt, [](Node& n) {
                n.size = {40, 40};
            });
        });
    };
    const auto saved = [](const Editor& editor) { return !editor.hasUnsavedChanges(); };
    const auto cleanUp = [&] {
        saver.waitForAutomaticSaves();
        for (const auto& tab : opened)
            tab->stopPresenting();
    };

    // 1. In place.
    const std::filesystem::path autosaved = folder / "Autosaved.pelt";
    Autosave& a = makeAutosave();
    EditorWindowController& one = open(autosaved, start, a);
    Editor& e1 = one.editor();
    addRect(e1, "First");
    check(e1.hasUnsavedChanges(), "a change marks the file edited");
    waitUntil([&] { return saved(e1); });
    check(saved(e1), "the file is saved by itself after a change");
    check(namesInFile(autosaved).contains("First"), "the file on disk has the change");
    a.waitUntilIdle();
    check(!a.backupFolder(e1), "a file saved in place needs no backup");
    check(e1.canUndo(), "undo still works after saving by itself");
    addRect(e1, "Second");
    addRect(e1, "Third");
    waitUntil([&] { return saved(e1); });
    const std::set<std::string> inARow = namesInFile(autosaved);
    check(saved(e1) && inARow.contains("Second") && inARow.contains("Third"),
          "changes in a row all reach the file");
    e1.undo();
    waitUntil([&] { return saved(e1); });
    check(saved(e1) && !namesInFile(autosaved).contains("Third"), "undo is saved by itself too");

    // 2. Another writer.
    one.stopPresenting();
    pause(1.2);
    Document elsewhereVersion = start;
    elsewhereVersion.create(NodeKind::rectangle, "Elsewhere", elsewhereVersion.pages().front());
    if (const auto bytes = bytesOf(elsewhereVersion))
        writeElsewhere(folder / ".elsewhere" / "staging.pelt", *bytes, autosaved);
    check(namesInFile(autosaved).contains("Elsewhere"), "the other writer finishes");
    pause(0.3);
    check(!saver.maySaveInPlace(one), "a file saved elsewhere is not replaced automatically");

    // 3. Without a file.
    Autosave& b = makeAutosave();
    EditorWindowController& two = open(std::nullopt, Document(), b);
    Editor& e2 = two.editor();
    addRect(e2, "Unsaved work");
    waitUntil([&] {
        b.waitUntilIdle();
        return b.backupFolder(e2).has_value();
    });
    b.waitUntilIdle();
    const auto backup = b.backupFolder(e2);
    check(backup && std::filesystem::exists(*backup), "a document without a file is backed up");
    check(e2.hasUnsavedChanges(), "a backup does not count as saved");
    b.relinquish();
    Autosave& c = makeAutosave();
    std::vector<RecoveredBackup> recovered = c.recover();
    const bool cameBack =
        recovered.size() == 1 && namesIn(recovered.front().document).contains("Unsaved work");
    check(cameBack, "the backup comes back after a crash (" + std::to_string(recovered.size()) + " found)");
    if (!recovered.empty()) {
        auto restored = parts.tab(recovered.front().document, std::nullopt);
        Editor& e3 = restored->editor();
        c.track(e3, std::move(recovered.front()));
        e3.markUnsaved();
        check(e3.hasUnsavedChanges(), "a restored document is unsaved");
        c.discard(e3);
        c.waitUntilIdle();
        check(c.recover().empty(), "a discarded document leaves no backup");
        opened.push_back(std::move(restored));
    }

    // 4. Closing.
    Autosave& d = makeAutosave();
    EditorWindowController& four = open(folder / "Close.pelt", start, d);
    addRect(four.editor(), "Before closing");
    check(four.confirmClose(), "closing a file with changes goes ahead");
    check(saved(four.editor()) && namesInFile(folder / "Close.pelt").contains("Before closing"),
          "closing writes the last changes");

    // 5. The unsaved dot.
    Autosave& e = makeAutosave();
    const std::filesystem::path dotFile = folder / "Dot.pelt";
    EditorWindowController& five = open(dotFile, start, e);
    Editor& e5 = five.editor();
    addRect(e5, "Dot");
    check(e5.hasUnsavedChanges() && !five.showsUnsavedMark(), "a file saving itself shows no unsaved dot");
    EditorWindowController& six = open(std::nullopt, Document(), e);
    addRect(six.editor(), "Dot");
    check(six.showsUnsavedMark(), "a document without a file shows the unsaved dot");
    waitUntil([&] { return saved(e5); });

    // 6. Save during an automatic save.
    addRect(e5, "Racing 1");
    e.fireNow();
    addRect(e5, "Racing 2");
    check(five.saveDocument(false), "Ctrl+S during an automatic save works");
    const std::set<std::string> raced = namesInFile(dotFile);
    check(raced.contains("Racing 1") && raced.contains("Racing 2"),
          "Ctrl+S during an automatic save keeps the newest content");
    pause(1);
    check(namesInFile(dotFile).contains("Racing 2") && saved(e5),
          "the automatic save that ran first does not land after Ctrl+S");

    // 7. View only.
    e5.setCanEdit(false);
    addRect(e5, "Not mine");
    check(!five.showsUnsavedMark(), "view only shows no unsaved dot");
    check(five.confirmClose(), "closing a file one may only view asks nothing");
    e5.setCanEdit(true);

    // 8. A backup follows its file.
    const std::filesystem::path follow = folder / "Follow.pelt";
    Autosave& f = makeAutosave();
    EditorWindowController& seven = open(follow, start, f);
    seven.editor().setCanEdit(true);
    f.saveInPlace = nullptr;
    addRect(seven.editor(), "Backed up");
    waitUntil([&] {
        f.waitUntilIdle();
        return f.backupFolder(seven.editor()).has_value();
    });
    f.relinquish();
    const auto peek = [&]() {
        Autosave fresh(folder / "Backups", 0.2, 1.0, parts.clock);
        std::vector<RecoveredBackup> found = fresh.recover();
        std::vector<std::unique_ptr<Editor>> holders;
        std::vector<RecoveredBackup> matching;
        for (RecoveredBackup& item : found) {
            if (item.file && standardizedPath(*item.file) == standardizedPath(follow))
                matching.push_back(item);
            auto holder = std::make_unique<Editor>(Document(), parts.clock);
            holder->markUnsaved();
            fresh.track(*holder, std::move(item));
            holders.push_back(std::move(holder));
        }
        fresh.relinquish();
        return matching;
    };
    std::vector<RecoveredBackup> follows = peek();
    check(follows.size() == 1, "the backup of a file is found (" + std::to_string(follows.size()) + ")");
    if (backupFollowsFile) {
        check(!follows.empty() && backupFollowsFile(follows.front(), false),
              "a backup follows its file when the file is unchanged");
        check(!follows.empty() && !backupFollowsFile(follows.front(), true),
              "a backup of a file that is open already opens as a copy");
    }
    pause(0.1);
    Document fromElsewhere = start;
    fromElsewhere.create(NodeKind::rectangle, "From the other computer", fromElsewhere.pages().front());
    if (const auto bytes = bytesOf(fromElsewhere))
        writePlain(follow, *bytes);
    follows = peek();
    if (backupFollowsFile) {
        check(!follows.empty() && !backupFollowsFile(follows.front(), false),
              "a backup does not follow a file saved elsewhere since");
    }

    for (const std::string& message : asked)
        failures.push_back("autosave: a question came up: " + message);
    cleanUp();
    opened.clear();
    for (const auto& service : services)
        service->discardAll();
    return failures;
}

} // namespace pelto
