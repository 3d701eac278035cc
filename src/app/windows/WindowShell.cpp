#include "app/windows/WindowShell.h"

#include "app/canvas/TileRenderer.h"
#include "app/windows/CoordinatedFile.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/FilePresenters.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"

#include <QFileDialog>

namespace pelto {
WindowShell::WindowShell(std::shared_ptr<EditorClock> clock, std::shared_ptr<TileRenderer> renderer,
                         TileExecutor* executor)
    : clock_(clock ? std::move(clock) : EditorClock::system()),
      renderer_(renderer ? std::move(renderer) : std::shared_ptr<TileRenderer>(makeSceneTileRenderer(nullptr))),
      executor_(executor ? *executor : threadExecutor()) {}

WindowShell::~WindowShell() = default;

TabWindowHost& WindowShell::host() {
    if (!host_) {
        host_ = std::make_unique<TabWindowHost>();
        host_->newDocument = [this] { newDocument(); };
        host_->openDocument = [this] {
            const QStringList files = QFileDialog::getOpenFileNames(
                host_.get(), QStringLiteral("Open"), QString(), QStringLiteral("Documents (*.pelt)"));
            for (const QString& file : files) {
                open(file.toStdString());
            }
        };
        host_->openFromHome = [this](const std::string& path, bool keepHome) {
            const bool wasHome = host_->active() == nullptr;
            TabController* before = host_->active();
            if (open(path) && keepHome && wasHome) {
                host_->showHome();
            } else if (!keepHome && before && !host_->active()) {
                host_->activate(before);
            }
        };
        host_->showHome();
    }
    return *host_;
}

EditorWindowController* WindowShell::tabForFile(const std::filesystem::path& path) const {
    if (!host_) {
        return nullptr;
    }
    const auto wanted = standardizedPath(path);
    for (const auto& tab : host_->tabs()) {
        auto* controller = dynamic_cast<EditorWindowController*>(tab.get());
        if (controller && controller->editor().filePath() &&
            standardizedPath(*controller->editor().filePath()) == wanted) {
            return controller;
        }
    }
    return nullptr;
}

EditorWindowController& WindowShell::addDocument(Document document, std::optional<std::filesystem::path> path) {
    if (path) {
        document.name = path->stem().string();
    }
    auto editor = std::make_unique<Editor>(std::move(document), clock_);
    if (path) {
        editor->setFilePath(path->string());
    }
    auto controller = std::make_unique<EditorWindowController>(std::move(editor), renderer_, executor_, clock_);
    auto& added = static_cast<EditorWindowController&>(host().addTab(std::move(controller)));
    added.editor().zoomToFitAll();
    return added;
}

EditorWindowController& WindowShell::newDocument() {
    return addDocument(Document(), std::nullopt);
}

EditorWindowController* WindowShell::open(const std::filesystem::path& path) {
    if (EditorWindowController* open = tabForFile(path)) {
        host().activate(open);
        return open;
    }
    const std::filesystem::path absolute = standardizedPath(path);
    try {
        const std::vector<std::uint8_t> bytes = CoordinatedFile::read(absolute, nullptr);
        return &addDocument(DocumentFile::document(bytes), absolute);
    } catch (const std::exception& error) {
        const WindowAlert alert{"The document \u201c" + absolute.filename().string() + "\u201d could not be opened.",
                                error.what(),
                                {"OK"}};
        (void)alert.run(host_ ? host_.get() : nullptr);
        return nullptr;
    }
}

} // namespace pelto
