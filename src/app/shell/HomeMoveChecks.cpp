#include "app/shell/HomeMoveChecks.h"

#include "app/canvas/TileRenderer.h"
#include "app/windows/CoordinatedFile.h"
#include "app/windows/DocumentPresenter.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/FilePresenters.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/home/HomeFiles.h"
#include "ui/home/HomeStore.h"
#include "ui/onboarding/HomeMove.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QUuid>

#include <functional>

#include <memory>

namespace fs = std::filesystem;

namespace pelto {

namespace {

struct OpenDocument {
    std::unique_ptr<EditorWindowController> controller;
    [[nodiscard]] std::string file() const {
        const std::optional<std::string>& path = controller->editor().filePath();
        return path ? *path : "none";
    }
    [[nodiscard]] bool follows(const fs::path& path) const {
        const std::optional<std::string>& file = controller->editor().filePath();
        return file && HomeFiles::standardized(*file) == HomeFiles::standardized(path);
    }
};

/// Where `path` is after `from` moved to `to`, when it is `from` or lies inside it.
std::optional<fs::path> movedPath(const fs::path& path, const fs::path& from, const fs::path& to) {
    const std::string p = path.lexically_normal().string();
    const std::string f = from.lexically_normal().string();
    if (p == f)
        return to;
    if (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/')
        return fs::path(to.string() + p.substr(f.size()));
    return std::nullopt;
}

/// Serves events until `done` holds or 4 s have passed, 50 ms at a time: the moves run on a worker
/// and answer through the event loop.
void waitUntil(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 4000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

std::vector<std::string> homeMoveChecks(HomeStore& store) {
    std::error_code noTemporary;
    const fs::path temporary = fs::temp_directory_path(noTemporary);
    if (noTemporary)
        return {"home move: no temporary folder (" + noTemporary.message() + ")"};
    const fs::path root =
        temporary /
        ("pelto-home-move-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    // Declared first, so it runs last: the open documents (and their file presenters) are gone by then.
    struct Cleanup {
        fs::path root;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    } cleanup{root};
    const fs::path here = root / "Here";
    const fs::path there = root / "There";
    std::error_code ignored;
    fs::create_directories(here / "Sub", ignored);
    fs::create_directories(there, ignored);

    Document document;
    document.create(NodeKind::rectangle, "A", document.pages().front(), std::nullopt, [](Node& node) {
        node.size = {40, 40};
    });
    std::vector<std::uint8_t> data;
    try {
        data = DocumentFile::containerData(document);
    } catch (const std::exception&) {
        return {"home move: could not write a test file"};
    }
    for (const fs::path& path : {here / "Poster.pelt", here / "Sub" / "Logo.pelt", there / "Poster.pelt"}) {
        try {
            CoordinatedFile::write(data, path, nullptr);
        } catch (const std::exception&) {
            // The checks below fail in their own words.
        }
    }

    const std::shared_ptr<EditorClock> clock = EditorClock::system();
    const std::shared_ptr<TileRenderer> renderer{makeSceneTileRenderer(nullptr)};
    std::vector<OpenDocument> open;
    for (const fs::path& path : {here / "Poster.pelt", here / "Sub" / "Logo.pelt"}) {
        auto editor = std::make_unique<Editor>(Document(), clock);
        editor->load(document, path.string());
        auto controller =
            std::make_unique<EditorWindowController>(std::move(editor), renderer, threadExecutor(), clock);
        controller->noteDiskState(); // registers its file presenter
        open.push_back({std::move(controller)});
    }

    HomeMove mover(store, store.settings());
    std::vector<std::string> asked;
    mover.hooks.answer = [&asked](const MoveAlert& alert) {
        asked.push_back(alert.message);
        return 2;
    };
    mover.hooks.fileMoved = [&open](const std::string& from, const std::string& to) {
        for (OpenDocument& each : open) {
            const std::optional<std::string>& file = each.controller->editor().filePath();
            if (const auto moved = file ? movedPath(*file, from, to) : std::nullopt)
                each.controller->fileMovedOnDisk(fs::path(*file), *moved);
        }
    };
    const auto toFolder = [](const fs::path& folder) {
        return HomeMoveDestination{HomeMoveDestination::Kind::folder, folder.string()};
    };

    std::vector<std::string> failures;
    mover.move({(here / "Poster.pelt").string()}, toFolder(there));
    waitUntil([&] { return open[0].follows(there / "Poster 2.pelt"); });
    if (!open[0].follows(there / "Poster 2.pelt"))
        failures.push_back("home move: an open file follows its move (now " + open[0].file() + ")");
    if (fs::exists(here / "Poster.pelt") || !fs::exists(there / "Poster 2.pelt"))
        failures.push_back("home move: the file is moved, a taken name gets \" 2\"");
    const DocumentPresenter* presenter = open[0].controller->presenter();
    if (!presenter || presenter->path() != HomeFiles::standardized(there / "Poster 2.pelt"))
        failures.push_back("home move: the moved file is still watched");
    waitUntil([&] { return mover.pending() == 0; });
    mover.move({(here / "Sub").string()}, toFolder(there));
    waitUntil([&] { return open[1].follows(there / "Sub" / "Logo.pelt"); });
    waitUntil([&] { return mover.pending() == 0; });
    if (!open[1].follows(there / "Sub" / "Logo.pelt"))
        failures.push_back("home move: an open file inside a moved folder follows it (now " + open[1].file() +
                           ")");
    const std::string sub = (there / "Sub").string();
    if (!HomeStore::movableByPath({sub}, sub).empty() ||
        !HomeStore::movableByPath({sub}, (there / "Sub" / "Inner").string()).empty() ||
        !HomeStore::movableByPath({(there / "Poster 2.pelt").string()}, there.string()).empty())
        failures.push_back("home move: a folder does not go into itself, nothing into the folder it is in");
    if (HomeStore::movableByPath({(there / "Poster 2.pelt").string()}, here.string()).size() != 1)
        failures.push_back("home move: a file can go into another folder");
    if (HomeStore::movableByPath({sub, (there / "Sub" / "Logo.pelt").string()}, here.string()) !=
        std::vector<std::string>{sub})
        failures.push_back("home move: a file inside a folder that moves too is left to the folder");
    if (!store.movable({store.draftsPath()}, there.string()).empty())
        failures.push_back("home move: Drafts stays where it is");
    for (const std::string& message : asked)
        failures.push_back("a question came up during the checks: " + message);
    return failures;
}

} // namespace pelto
