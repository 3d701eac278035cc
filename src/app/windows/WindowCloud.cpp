#include "app/windows/WindowCloud.h"

#include "app/windows/CoordinatedFile.h"
#include "app/windows/DocumentPresenter.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/WindowAlert.h"
#include "cloud/CloudSharing.h"
#include "cloud/UnsentBatches.h"
#include "editor/Editor.h"

#include <QPointer>

namespace pelto {

WindowCloud::WindowCloud(CloudSharing& sharing, CloudProjectStore& projects, QObject* parent)
    : QObject(parent), sharing_(sharing), projects_(projects) {}

WindowCloud::~WindowCloud() { *alive_ = false; }

bool WindowCloud::isConnectedToProject(const Editor& editor) const {
    return sharing_.isAvailable() && editor.filePath() &&
           projects_.ref(std::filesystem::path(*editor.filePath())).has_value();
}

std::vector<DocumentFile::ExtraEntry> WindowCloud::extras(const Editor& editor,
                                                          const std::optional<std::filesystem::path>& file) {
    std::vector<DocumentFile::ExtraEntry> out;
    for (auto& [name, text] : CloudProjectFile::extras(projects_, file))
        out.push_back({name, std::vector<std::uint8_t>(text.begin(), text.end())});
    const std::optional<CloudProjectRef> ref = file ? projects_.ref(*file) : std::nullopt;
    if (!ref) {
        // A file whose project is not settled is written with what it brought, never without it.
        if (auto kept = kept_.find(&editor); kept != kept_.end())
            out.insert(out.end(), kept->second.begin(), kept->second.end());
        return out;
    }
    kept_.erase(&editor);
    if (!ref->isOwner) {
        const std::string joined = CloudProjectFile::joinedEntry(*ref);
        out.push_back(
            {CloudProjectFile::joinedEntryName, std::vector<std::uint8_t>(joined.begin(), joined.end())});
    }
    std::optional<std::vector<SyncBatch>> unsent = unconfirmed ? unconfirmed(editor, *ref) : std::nullopt;
    if (unsent) {
        // The connection holds whatever the file brought along from now on.
        carried_.erase(&editor);
    } else if (auto kept = carried_.find(&editor);
               kept != carried_.end() && kept->second.first.sameZone(*ref)) {
        unsent = kept->second.second;
    }
    if (unsent && !unsent->empty())
        out.push_back({UnsentBatches::entryName, UnsentBatches::entry(*ref, *unsent)});
    return out;
}

void WindowCloud::carry(Editor& editor, const CloudProjectRef& ref, std::vector<SyncBatch> unsent) {
    if (unsent.empty())
        return;
    if (!carried_.contains(&editor))
        QObject::connect(&editor, &QObject::destroyed, this, [this, key = &editor] { carried_.erase(key); });
    carried_[&editor] = {ref, std::move(unsent)};
}

void WindowCloud::keep(Editor& editor, std::span<const std::uint8_t> data) {
    std::vector<DocumentFile::ExtraEntry> entries;
    for (const char* name :
         {CloudProjectFile::entryName, CloudProjectFile::joinedEntryName, UnsentBatches::entryName})
        if (std::optional<std::vector<std::uint8_t>> bytes = DocumentFile::entry(name, data))
            entries.push_back({name, std::move(*bytes)});
    if (entries.empty())
        return;
    if (!kept_.contains(&editor))
        QObject::connect(&editor, &QObject::destroyed, this, [this, key = &editor] { kept_.erase(key); });
    kept_[&editor] = std::move(entries);
}

void WindowCloud::fileMoved(const std::filesystem::path& from, const std::filesystem::path& to) {
    projects_.move(from, to);
}

void WindowCloud::documentDidOpen(EditorWindowController& tab, const std::filesystem::path& file,
                                  std::span<const std::uint8_t> data) {
    std::optional<CloudProjectRef> known = projects_.ref(file);
    const std::optional<CloudProjectRef> own = CloudProjectFile::ref(data);
    std::optional<CloudProjectRef> named = own;
    if (!named)
        named = CloudProjectFile::joinedRef(data);
    if (!named)
        named = UnsentBatches::zone(data);
    if (!known && named) {
        // Moved or renamed while no tab showed it: the project's one remembered file is gone, and this
        // file names that project.
        if (auto gone = projects_.movedAway(*named); gone && projects_.move(gone->first, file))
            known = projects_.ref(file);
    }
    if (known) {
        std::vector<SyncBatch> unsent = UnsentBatches::read(data, *known);
        if (sharing_.isAvailable() && connect)
            connect(tab.editor(), *known, std::move(unsent));
        else
            carry(tab.editor(), *known, std::move(unsent));
        return;
    }
    if (!named)
        return;
    keep(tab.editor(), data);
    // A copy of a project whose own file is elsewhere on this computer stays a plain copy.
    if (auto existing = projects_.existingFile(*named);
        existing && CloudProjectStore::standardised(*existing) != CloudProjectStore::standardised(file))
        return;
    if (!own && named->isOwner) {
        // The owner's file without its project entry: sharing of it stopped. What it holds is kept
        // and nothing is said.
        return;
    }
    if (!own) {
        // Someone else's project that this computer no longer remembers: only an invitation or link
        // can bind it again, and until then its sharing details stay in the file.
        const bool holdsUnsent = DocumentFile::entry(UnsentBatches::entryName, data).has_value();
        const std::string text =
            "\u201c" + file.stem().string() +
            "\u201d was shared with you, but Pelto doesn\u2019t know it at this place, so it opens "
            "unconnected: edits here don\u2019t reach the others. " +
            (holdsUnsent
                 ? std::string("The changes it holds that the others haven\u2019t received yet, and its "
                               "sharing details, stay in the file when you save it. ")
                 : std::string("Its sharing details stay in the file when you save it. ")) +
            "To work on the shared file again, open its invitation or link.";
        // Once the tab is shown: the opening itself is not held up by the question.
        QMetaObject::invokeMethod(
            this,
            [weak = QPointer<EditorWindowController>(&tab), text] {
                if (weak)
                    (void)WindowAlert{notFoundTitle, text, {"OK"}}.run(weak->rootWidget());
            },
            Qt::QueuedConnection);
        return;
    }
    QPointer<EditorWindowController> weak(&tab);
    const CloudProjectRef ref = *own;
    std::vector<SyncBatch> unsent = UnsentBatches::read(data, ref);
    CloudSharing& sharing = sharing_;
    sharing.run([&sharing, ref] { return sharing.availability(ref); },
                [this, alive = std::weak_ptr<bool>(alive_), weak, file, ref, unsent = std::move(unsent)](
                    CloudProjectFile::Availability answer, std::exception_ptr error) {
                    if (!alive.lock() || error || !weak)
                        return;
                    if (answer == CloudProjectFile::Availability::available) {
                        const auto& now = weak->editor().filePath();
                        if (!now || CloudProjectStore::standardised(*now) != CloudProjectStore::standardised(file) ||
                            projects_.ref(file))
                            return;
                        projects_.remember(ref, file);
                        if (sharing_.isAvailable() && connect)
                            if (auto remembered = projects_.ref(file))
                                connect(weak->editor(), *remembered, unsent);
                    } else if (answer == CloudProjectFile::Availability::missing) {
                        // The project is gone: the file goes on as a copy of its own.
                        kept_.erase(&weak->editor());
                        const WindowAlert alert{
                            notConnectedTitle,
                            "\u201c" + file.stem().string() +
                                "\u201d was shared from a sharing account that isn\u2019t signed in on this "
                                "computer, or sharing was stopped. It opens as a copy of its own; edits here "
                                "don\u2019t reach the others. To work on the shared file, ask its owner to "
                                "invite you.",
                            {"OK"}};
                        (void)alert.run(weak->rootWidget());
                    }
                });
}

void WindowCloud::markProject(const std::optional<CloudProjectRef>& ref, const std::filesystem::path& file,
                              EditorWindowController* open) {
    if (ref && !ref->isOwner)
        return;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return;
    const FilePresenter* presenter = open ? open->presenter() : nullptr;
    try {
        const std::vector<std::uint8_t> bytes = CoordinatedFile::read(file, presenter);
        const std::optional<CloudProjectRef> carried = CloudProjectFile::ref(bytes);
        if ((!carried && !ref) || (carried && ref && carried->zoneName == ref->zoneName))
            return;
        const std::vector<std::uint8_t> changed = CloudProjectFile::setting(ref, bytes);
        CoordinatedFile::write(changed, file, presenter);
    } catch (const std::exception&) {
        // The file keeps its old entry; sharing goes on without it.
        return;
    }
    if (open)
        open->noteDiskState();
}

} // namespace pelto
