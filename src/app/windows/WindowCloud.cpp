#include "app/windows/WindowCloud.h"

#include "app/windows/CoordinatedFile.h"
#include "app/windows/DocumentPresenter.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/WindowAlert.h"
#include "cloud/CloudSharing.h"
#include "cloud/UnsentBatches.h"
#include "core/coding/Json.h"
#include "editor/Editor.h"

#include <QPointer>

#include <algorithm>
#include <set>
#include <string_view>

namespace pelto {

WindowCloud::WindowCloud(CloudSharing& sharing, CloudProjectStore& projects, QObject* parent)
    : QObject(parent), sharing_(sharing), projects_(projects) {
    // A store opened late (or another account signed in) can now say whether a project exists.
    QObject::connect(&sharing_, &CloudSharing::accountChanged, this, &WindowCloud::askStoreAgain);
}

WindowCloud::~WindowCloud() {
    *alive_ = false;
}

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

bool samePlace(const std::filesystem::path& a, const std::filesystem::path& b) {
    return CloudProjectStore::standardised(a) == CloudProjectStore::standardised(b);
}

/// The entry a file opened as a copy of its own keeps: the client numbers it made its layers under
/// then, as a JSON array.
constexpr const char* copyNumbersEntryName = "copy-numbers.json";

std::set<std::uint32_t> copyNumbers(const std::vector<DocumentFile::ExtraEntry>& entries) {
    std::set<std::uint32_t> numbers;
    for (const DocumentFile::ExtraEntry& entry : entries)
        if (entry.name == copyNumbersEntryName) {
            const Json list =
                parseJsonBounded(
                    std::string_view(reinterpret_cast<const char*>(entry.data.data()), entry.data.size()))
                    .value_or(Json());
            if (list.is_array())
                for (const Json& number : list)
                    if (number.is_number_unsigned() && number.get<std::uint64_t>() <= 0xffffffffULL)
                        numbers.insert(number.get<std::uint32_t>());
        }
    return numbers;
}

/// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

/// What the batches a file carries would do in every copy, in words ("rename 2 layers and add 1");
/// empty when they change nothing. Each layer counts once: as added when they add it, else as renamed
/// when they rename it.
std::string changesOf(const std::vector<SyncBatch>& batches) {
    std::vector<NodeRef> added, renamed, changed, removed;
    std::size_t others = 0;
    const auto note = [](std::vector<NodeRef>& list, const NodeRef& ref) {
        if (std::find(list.begin(), list.end(), ref) == list.end())
            list.push_back(ref);
    };
    for (const SyncBatch& batch : batches)
        for (const SyncChange& change : batch.changes) {
            const NodeChange* node = change.nodeChange();
            if (!node) {
                ++others;
            } else if (node->kind == NodeChange::Kind::create) {
                note(added, node->ref);
            } else if (node->kind == NodeChange::Kind::delete_) {
                note(removed, node->ref);
            } else {
                const bool renames =
                    std::find(node->groups.begin(), node->groups.end(), "name") != node->groups.end();
                note(renames ? renamed : changed, node->ref);
            }
        }
    const auto without = [](std::vector<NodeRef>& list, const std::vector<NodeRef>& taken) {
        std::erase_if(list, [&](const NodeRef& ref) {
            return std::find(taken.begin(), taken.end(), ref) != taken.end();
        });
    };
    without(renamed, added);
    without(changed, added);
    without(changed, renamed);
    std::vector<std::string> parts;
    const auto part = [&](const char* verb, std::size_t count) {
        if (count == 0)
            return;
        // The first part names what it counts; the others count the same.
        parts.push_back(std::string(verb) + " " + std::to_string(count) +
                        (parts.empty() ? (count == 1 ? " layer" : " layers") : ""));
    };
    part("rename", renamed.size());
    part("add", added.size());
    part("change", changed.size());
    part("remove", removed.size());
    if (others > 0)
        parts.push_back("make " + std::to_string(others) + (parts.empty() ? "" : " other") +
                        (others == 1 ? " change" : " changes") + " to the file\u2019s own entries");
    return listed(parts);
}

} // namespace

bool WindowCloud::isConnectedToProject(const Editor& editor) const {
    if (!sharing_.isAvailable() || !editor.filePath())
        return false;
    const std::filesystem::path file(*editor.filePath());
    if (projectAt(editor, file))
        return true;
    const auto provisional = provisional_.find(&editor);
    return provisional != provisional_.end() && provisional->second.connected &&
           samePlace(provisional->second.file, file);
}

std::optional<CloudProjectRef> WindowCloud::projectAt(const Editor& editor,
                                                      const std::filesystem::path& file) const {
    // A copy saved over the shared file's place (Save As, or moved there first) keeps what it made
    // as a copy, and is asked about at its next opening like any file put there: written as the
    // project's file, it would drop its kept steps and take the project over unasked.
    if (strangers_.contains(&editor) || kept_.contains(&editor))
        return std::nullopt;
    return projects_.ref(file);
}

WindowCloud::SaveEntries WindowCloud::extras(const Editor& editor,
                                             const std::optional<std::filesystem::path>& file) {
    SaveEntries save;
    std::vector<DocumentFile::ExtraEntry>& out = save.entries;
    std::optional<CloudProjectRef> ref = file ? projectAt(editor, *file) : std::nullopt;
    Provisional* provisional = nullptr;
    if (auto found = provisional_.find(&editor); !ref && file && found != provisional_.end() &&
                                                 found->second.connected &&
                                                 samePlace(found->second.file, *file)) {
        provisional = &found->second;
        ref = provisional->project;
    }
    if (!ref) {
        // A file whose project is not settled is written with what it brought, never without it, and
        // with the steps kept since after the batches it brought.
        const auto steps = kept_.find(&editor);
        const bool writesSteps = steps != kept_.end() && steps->second.stepped;
        if (auto kept = entriesOfUnsettled_.find(&editor); kept != entriesOfUnsettled_.end())
            for (const DocumentFile::ExtraEntry& entry : kept->second)
                if (!writesSteps || entry.name != UnsentBatches::entryName)
                    out.push_back(entry);
        if (writesSteps)
            out.push_back({UnsentBatches::entryName,
                           UnsentBatches::entry(steps->second.project, steps->second.batches)});
        // Only a file whose project the store is being asked about sends them once it answers.
        save.awaitStore = provisional_.contains(&editor) &&
                          std::any_of(out.begin(), out.end(), [](const DocumentFile::ExtraEntry& entry) {
                              return entry.name == UnsentBatches::entryName;
                          });
        return save;
    }
    entriesOfUnsettled_.erase(&editor);
    // Each save as the project's file gives it a new identity: a copy or backup made before it no
    // longer carries the one remembered, and cannot take the project over unasked. It is the file's
    // only once written (`saveEnded`); until then the file is known by either.
    const std::string identity = CloudProjectFile::newIdentity();
    save.identity = identity;
    if (provisional)
        provisional->identity.expect(identity);
    else
        projects_.expectIdentity(*file, identity);
    if (ref->isOwner)
        out.push_back({CloudProjectFile::entryName, bytesOf(CloudProjectFile::ownEntry(*ref, identity))});
    else
        out.push_back(
            {CloudProjectFile::joinedEntryName, bytesOf(CloudProjectFile::joinedEntry(*ref, identity))});
    std::optional<std::vector<SyncBatch>> unsent = unconfirmed ? unconfirmed(editor, *ref) : std::nullopt;
    if (unsent) {
        // The connection holds whatever the file brought along from now on.
        unsentWhileUnconnected_.erase(&editor);
    } else if (auto kept = unsentWhileUnconnected_.find(&editor);
               kept != unsentWhileUnconnected_.end() && kept->second.first.sameZone(*ref)) {
        unsent = kept->second.second;
    }
    // Unconnected, the editor holds what its file brought for the peers until a connection takes it.
    std::optional<UnsentBatches::ForPeers> kept = forPeers ? forPeers(editor, *ref) : std::nullopt;
    if (!kept)
        kept = UnsentBatches::ForPeers{editor.heard(), editor.retired()};
    save.awaitStore = unsent && !unsent->empty();
    if (save.awaitStore || !kept->empty())
        out.push_back({UnsentBatches::entryName,
                       UnsentBatches::entry(*ref, unsent.value_or(std::vector<SyncBatch>{}), *kept)});
    return save;
}

void WindowCloud::saveEnded(const std::string& identity, bool written) {
    if (identity.empty())
        return;
    projects_.settleIdentity(identity, written);
    for (auto& [editor, provisional] : provisional_)
        provisional.identity.settle(identity, written);
}

void WindowCloud::watchEditor(Editor& editor) {
    if (unsentWhileUnconnected_.contains(&editor) || entriesOfUnsettled_.contains(&editor) ||
        provisional_.contains(&editor) || strangers_.contains(&editor) || kept_.contains(&editor))
        return;
    QObject::connect(&editor, &QObject::destroyed, this, [this, key = &editor] {
        unsentWhileUnconnected_.erase(key);
        entriesOfUnsettled_.erase(key);
        provisional_.erase(key);
        strangers_.erase(key);
        kept_.erase(key);
    });
}

void WindowCloud::carryUnsent(Editor& editor, const CloudProjectRef& ref, std::vector<SyncBatch> unsent) {
    if (unsent.empty())
        return;
    watchEditor(editor);
    unsentWhileUnconnected_[&editor] = {ref, std::move(unsent)};
}

void WindowCloud::keepEntries(Editor& editor, std::span<const std::uint8_t> data) {
    std::vector<DocumentFile::ExtraEntry> entries;
    for (const char* name : {CloudProjectFile::entryName, CloudProjectFile::joinedEntryName,
                             UnsentBatches::entryName, copyNumbersEntryName})
        if (std::optional<std::vector<std::uint8_t>> bytes = DocumentFile::entry(name, data))
            entries.push_back({name, std::move(*bytes)});
    if (entries.empty())
        return;
    watchEditor(editor);
    entriesOfUnsettled_[&editor] = std::move(entries);
}

void WindowCloud::keepCopyNumber(Editor& editor) {
    watchEditor(editor);
    std::vector<DocumentFile::ExtraEntry>& kept = entriesOfUnsettled_[&editor];
    std::set<std::uint32_t> numbers = copyNumbers(kept);
    numbers.insert(editor.document().clientID());
    std::erase_if(kept,
                  [](const DocumentFile::ExtraEntry& entry) { return entry.name == copyNumbersEntryName; });
    kept.push_back({copyNumbersEntryName, bytesOf(Json(numbers).dump())});
}

void WindowCloud::openAsCopy(Editor& editor, const CloudProjectRef& project, std::vector<SyncBatch> carried) {
    editor.leaveClientAsCopy();
    keepCopyNumber(editor);
    keepSteps(editor, project, std::move(carried));
}

void WindowCloud::keepSteps(Editor& editor, const CloudProjectRef& project, std::vector<SyncBatch> carried) {
    watchEditor(editor);
    Kept& kept = kept_[&editor];
    QObject::disconnect(kept.recording);
    kept.project = project;
    kept.batches = std::move(carried);
    kept.stepped = false;
    // Stamped as a connected editor stamps them, so that they can go out later as the file's own: the
    // document records their stamps, and each layer and group they change names its writer.
    editor.setCollaborating(true);
    kept.recording =
        QObject::connect(&editor, &Editor::outgoing, this, [this, key = &editor](const SyncBatch& batch) {
            if (const auto found = kept_.find(key); found != kept_.end()) {
                found->second.batches.push_back(batch);
                found->second.stepped = true;
            }
        });
}

std::vector<SyncBatch> WindowCloud::takeKept(Editor& editor) {
    const auto found = kept_.find(&editor);
    if (found == kept_.end())
        return {};
    QObject::disconnect(found->second.recording);
    editor.setCollaborating(false);
    std::vector<SyncBatch> batches = std::move(found->second.batches);
    kept_.erase(found);
    return batches;
}

std::size_t WindowCloud::layersMadeAsCopy(const Editor& editor, const std::vector<SyncBatch>& carried) const {
    const auto kept = entriesOfUnsettled_.find(&editor);
    if (kept == entriesOfUnsettled_.end())
        return 0;
    const std::set<std::uint32_t> numbers = copyNumbers(kept->second);
    std::set<NodeID> sent;
    for (const SyncBatch& batch : carried)
        for (const SyncChange& change : batch.changes)
            if (const NodeChange* node = change.nodeChange(); node && node->kind == NodeChange::Kind::create)
                if (node->ref.path.empty())
                    sent.insert(node->ref.root);
    std::size_t count = 0;
    for (const auto& entry : editor.document().nodes())
        count += numbers.contains(entry.key.client()) && !sent.contains(entry.key) ? 1 : 0;
    return count;
}

void WindowCloud::fileMoved(const std::filesystem::path& from, const std::filesystem::path& to) {
    projects_.move(from, to);
    for (auto& [editor, provisional] : provisional_)
        if (samePlace(provisional.file, from))
            provisional.file = to;
}

void WindowCloud::documentDidOpen(EditorWindowController& tab, const std::filesystem::path& file,
                                  std::span<const std::uint8_t> data) {
    const Standing standing = settle(file, data);
    if (standing.kind == Standing::Kind::unshared)
        return;
    if (standing.kind == Standing::Kind::projectFile) {
        UnsentBatches::ForPeers kept = UnsentBatches::readForPeers(data, *standing.project);
        tab.editor().keepForPeers(std::move(kept.heard), kept.retiring);
        bind(tab.editor(), *standing.project, UnsentBatches::read(data, *standing.project));
        return;
    }
    // Not the project's file, or not yet: its saves write its sharing entries back as they came.
    keepEntries(tab.editor(), data);
    switch (standing.kind) {
    case Standing::Kind::claimant:
        askClaim(tab, file, standing, data);
        return;
    case Standing::Kind::stranger:
        askStranger(tab, file, standing, data);
        return;
    case Standing::Kind::copy:
        tellCopy(tab, file, standing, data);
        return;
    case Standing::Kind::forgottenMember:
        tellForgottenMember(tab, file, data);
        return;
    case Standing::Kind::unrememberedOwn:
        askUnremembered(tab, file, *standing.project, data);
        return;
    case Standing::Kind::sharingStopped:
        // The owner's file without its project entry: sharing of it stopped. What it holds is kept
        // and nothing is said.
    case Standing::Kind::unshared:
    case Standing::Kind::projectFile:
        return;
    }
}

WindowCloud::Standing WindowCloud::settle(const std::filesystem::path& file,
                                          std::span<const std::uint8_t> data) {
    const std::string carriedIdentity = CloudProjectFile::identity(data);
    // A file worked on as a copy of its own keeps the identity it came with, and what was done in it
    // then, which the person was told stays out: it is asked about whatever identity it carries.
    const bool workedOnAsCopy = DocumentFile::entry(copyNumbersEntryName, data).has_value();
    if (std::optional<CloudProjectRef> remembered = projects_.ref(file)) {
        // The file at its remembered place is the project's file when it carries the identity of its
        // last save there as the project's file; another (a backup put back, a file copied over it) is
        // asked about. Where none is remembered (a file saved before identities were written), the one
        // it carries is the one to look for from now on.
        if (workedOnAsCopy || projects_.recognise(file, carriedIdentity) == FileIdentity::Match::other)
            return {Standing::Kind::stranger, remembered, file};
        projects_.setIdentity(file, carriedIdentity);
        return {Standing::Kind::projectFile, remembered, file};
    }
    const std::optional<CloudProjectRef> ownProject = CloudProjectFile::ref(data);
    std::optional<CloudProjectRef> named = ownProject;
    if (!named)
        named = CloudProjectFile::joinedRef(data);
    if (!named)
        named = UnsentBatches::zone(data);
    if (!named)
        return {};
    if (auto gone = projects_.movedAway(*named)) {
        // The project's one remembered file is gone. Moved or renamed while no tab showed it, it
        // carries the identity of its last save here; anything else naming the project is asked about.
        if (!workedOnAsCopy &&
            projects_.recognise(gone->first, carriedIdentity) == FileIdentity::Match::same &&
            projects_.move(gone->first, file)) {
            projects_.setIdentity(file, carriedIdentity);
            return {Standing::Kind::projectFile, projects_.ref(file), file};
        }
        return {Standing::Kind::claimant, gone->second, gone->first};
    }
    if (auto existing = projects_.existingFile(*named); existing && !samePlace(*existing, file))
        return {Standing::Kind::copy, named, *existing};
    if (!ownProject)
        return {named->isOwner ? Standing::Kind::sharingStopped : Standing::Kind::forgottenMember, named, {}};
    return {Standing::Kind::unrememberedOwn, ownProject, {}};
}

void WindowCloud::bind(Editor& editor, const CloudProjectRef& ref, std::vector<SyncBatch> unsent) {
    if (sharing_.isAvailable() && connect)
        connect(editor, ref, std::move(unsent));
    else
        carryUnsent(editor, ref, std::move(unsent));
}

void WindowCloud::showWhenShown(EditorWindowController& tab, WindowAlert alert,
                                std::function<void(EditorWindowController&, int)> answered) {
    // Once the tab is shown: the opening itself is not held up by the question.
    QMetaObject::invokeMethod(
        this,
        [alive = std::weak_ptr<bool>(alive_), weak = QPointer<EditorWindowController>(&tab),
         alert = std::move(alert), answered = std::move(answered)] {
            if (!weak)
                return;
            const int answer = alert.run(weak->rootWidget());
            if (alive.lock() && weak && answered)
                answered(*weak, answer);
        },
        Qt::QueuedConnection);
}

void WindowCloud::askWhetherShared(EditorWindowController& tab, const std::filesystem::path& file,
                                   const CloudProjectRef& project, const std::string& why,
                                   const std::vector<SyncBatch>& carried,
                                   std::function<void(EditorWindowController&)> claimed) {
    std::string text = why +
                       " If it is a copy, a backup or a file someone sent you, cancel: it opens as a copy of "
                       "its own, and nothing in it reaches the others.";
    // Before anything it carries reaches the others, the person sees what it would change there: what
    // it brought, and what was made and changed in it while it was open as a copy of its own.
    if (const std::string changes = changesOf(carried); !changes.empty())
        text += " It holds changes the others haven\u2019t received: this file would " + changes +
                " in every copy. To keep those changes out, cancel.";
    // Layers an earlier version made in it as a copy came without their changes: they stay here.
    if (const std::size_t made = layersMadeAsCopy(tab.editor(), carried); made > 0)
        text += " The " + (made == 1 ? std::string("layer") : std::to_string(made) + " layers") +
                " made in it while it was open as a copy of its own stay" + (made == 1 ? "s" : "") +
                " in this file alone: " + (made == 1 ? "it isn\u2019t" : "they aren\u2019t") + " sent.";
    WindowAlert question{claimTitle, text, {claimButton, "Cancel"}};
    // From the opening to the answer, nothing reaches the document: what it would draw now it would
    // draw under the client number that "Use This File" gives up.
    tab.editor().holdWrites("\u201c" + file.stem().string() +
                            "\u201d can\u2019t be changed right now: Pelto is asking the user whether it is "
                            "the shared file (\u201c" +
                            std::string(claimTitle) +
                            "\u201d), and nothing in it can change until they answer. Try again once they "
                            "have answered. Reading tools still work.");
    showWhenShown(tab, std::move(question),
                  [this, file, project, carried, claimed = std::move(claimed)](EditorWindowController& shown,
                                                                               int answer) {
                      shown.editor().holdWrites(std::nullopt);
                      const auto& now = shown.editor().filePath();
                      if (!now || !samePlace(*now, file))
                          return;
                      if (answer == WindowAlert::firstButton)
                          claimed(shown);
                      else
                          openAsCopy(shown.editor(), project, carried);
                  });
}

void WindowCloud::askClaim(EditorWindowController& tab, const std::filesystem::path& file,
                           const Standing& standing, std::span<const std::uint8_t> data) {
    const CloudProjectRef project = *standing.project;
    const std::filesystem::path gone = standing.projectFile;
    askWhetherShared(
        tab, file, project,
        "\u201c" + file.stem().string() + "\u201d names the shared file \u201c" + project.title +
            "\u201d, which was at \u201c" + gone.string() +
            "\u201d and isn\u2019t there now. If this is that file, moved or renamed, use it: it takes over "
            "sharing and sends the changes it holds.",
        UnsentBatches::read(data, project),
        [this, file, project, gone, unsent = UnsentBatches::read(data, project),
         carried = CloudProjectFile::identity(data)](EditorWindowController& shown) {
            // Settled again: the project may have found its file while the person read.
            if (projects_.ref(file))
                return;
            const auto still = projects_.movedAway(project);
            if (!still || !samePlace(still->first, gone) || !projects_.move(gone, file))
                return;
            projects_.setIdentity(file, carried);
            entriesOfUnsettled_.erase(&shown.editor());
            if (const auto ref = projects_.ref(file)) {
                // The file itself may have sent more than this one holds.
                shown.editor().retireClient();
                bind(shown.editor(), *ref, unsent);
            }
        });
}

void WindowCloud::askStranger(EditorWindowController& tab, const std::filesystem::path& file,
                              const Standing& standing, std::span<const std::uint8_t> data) {
    Editor& editor = tab.editor();
    watchEditor(editor);
    strangers_.insert(&editor);
    const CloudProjectRef project = *standing.project;
    askWhetherShared(
        tab, file, project,
        "\u201c" + file.stem().string() + "\u201d is where the shared file \u201c" + project.title +
            "\u201d is kept, but it isn\u2019t the file last saved there as the shared file: perhaps a "
            "backup was put back, or another file copied over it. If it is the shared file, use it: it "
            "takes over sharing and sends the changes it holds.",
        UnsentBatches::read(data, project),
        [this, file, project, unsent = UnsentBatches::read(data, project),
         carried = CloudProjectFile::identity(data)](EditorWindowController& shown) {
            // Settled again: the project may have left this place while the person read.
            const auto ref = projects_.ref(file);
            if (!strangers_.erase(&shown.editor()) || !ref || !ref->sameZone(project))
                return;
            projects_.setIdentity(file, carried);
            entriesOfUnsettled_.erase(&shown.editor());
            // An older state of the project's file, or another file: what the file last saved there
            // sent under this number may be more than this one holds.
            shown.editor().retireClient();
            bind(shown.editor(), *ref, unsent);
        });
}

void WindowCloud::askUnremembered(EditorWindowController& tab, const std::filesystem::path& file,
                                  const CloudProjectRef& ref, std::span<const std::uint8_t> data) {
    askWhetherShared(
        tab, file, ref,
        "\u201c" + file.stem().string() + "\u201d names the shared file \u201c" + ref.title +
            "\u201d, which Pelto doesn\u2019t know on this computer: perhaps its settings were reset, or the "
            "file comes from another computer. If this is that file, use it: it takes over sharing and sends "
            "the changes it holds.",
        UnsentBatches::read(data, ref),
        [this, file, ref,
         bytes = std::vector<std::uint8_t>(data.begin(), data.end())](EditorWindowController& shown) {
            // Settled again: the file may have found its project by another road while the person read.
            if (projects_.ref(file) || provisional_.contains(&shown.editor()))
                return;
            // Whatever wrote the file may have written more under its number elsewhere (another
            // computer, a file made to look like this one): what it makes from now on is its own.
            shown.editor().retireClient();
            askStore(shown, file, ref, bytes);
        });
}

void WindowCloud::tellCopy(EditorWindowController& tab, const std::filesystem::path& file,
                           const Standing& standing, std::span<const std::uint8_t> data) {
    // The project's file goes on under the client number elsewhere: what this copy makes from now on
    // is named apart from it, and kept, in case the copy is used as the shared file once that is gone.
    openAsCopy(tab.editor(), *standing.project, UnsentBatches::read(data, *standing.project));
    showWhenShown(
        tab, {copyTitle,
              "\u201c" + file.stem().string() + "\u201d is a copy of the shared file \u201c" +
                  standing.project->title + "\u201d, which is at \u201c" + standing.projectFile.string() +
                  "\u201d. This copy opens unconnected: edits here don\u2019t reach the others. To work "
                  "with the others, open the shared file.",
              {"OK"}});
}

void WindowCloud::tellForgottenMember(EditorWindowController& tab, const std::filesystem::path& file,
                                      std::span<const std::uint8_t> data) {
    // Someone else's project that this computer no longer remembers: only an invitation or link can
    // bind it again, and until then its sharing details stay in the file.
    const bool holdsUnsent = DocumentFile::entry(UnsentBatches::entryName, data).has_value();
    const std::string text =
        "\u201c" + file.stem().string() +
        "\u201d was shared with you, but Pelto doesn\u2019t know it at this place, so it opens "
        "unconnected: edits here don\u2019t reach the others. " +
        (holdsUnsent ? std::string("The changes it holds that the others haven\u2019t received yet, and its "
                                   "sharing details, stay in the file when you save it. ")
                     : std::string("Its sharing details stay in the file when you save it. ")) +
        "To work on the shared file again, open its invitation or link.";
    showWhenShown(tab, {notFoundTitle, text, {"OK"}});
}

void WindowCloud::askStore(EditorWindowController& tab, const std::filesystem::path& file,
                           const CloudProjectRef& ref, std::span<const std::uint8_t> data) {
    Editor& editor = tab.editor();
    watchEditor(editor);
    provisional_[&editor] = {&tab, file, ref, FileIdentity{CloudProjectFile::identity(data), {}}};
    // What the person does until the store answers goes out with the file once it is connected.
    keepSteps(editor, ref, UnsentBatches::read(data, ref));
    askStoreAbout(editor);
}

void WindowCloud::askStoreAbout(Editor& editor) {
    const auto found = provisional_.find(&editor);
    if (found == provisional_.end() || found->second.asking)
        return;
    // A store not open yet cannot say, and the question would wait on the worker behind its opening
    // (a lock or a silent server may hold that for many seconds, and other callers wait for it too):
    // the edits made meanwhile would have no connection to queue in. Not known, now; asked again once
    // the store answers.
    if (!sharing_.isOpen()) {
        storeAnswered(editor, CloudProjectFile::Availability::unknown);
        return;
    }
    found->second.asking = true;
    CloudSharing& sharing = sharing_;
    sharing.run([&sharing, ref = found->second.project] { return sharing.availability(ref); },
                [this, alive = std::weak_ptr<bool>(alive_), key = &editor,
                 tab = found->second.tab](CloudProjectFile::Availability answer, std::exception_ptr error) {
                    if (!alive.lock() || !tab || !provisional_.contains(key))
                        return;
                    storeAnswered(tab->editor(), error ? CloudProjectFile::Availability::unknown : answer);
                });
}

void WindowCloud::askStoreAgain() {
    // An answer may come at once and end an editor's entry: the editors are listed first.
    std::vector<QPointer<EditorWindowController>> tabs;
    for (const auto& [editor, provisional] : provisional_)
        tabs.push_back(provisional.tab);
    for (const QPointer<EditorWindowController>& tab : tabs)
        if (tab)
            askStoreAbout(tab->editor());
}

void WindowCloud::storeAnswered(Editor& editor, CloudProjectFile::Availability answer) {
    const auto found = provisional_.find(&editor);
    if (found == provisional_.end())
        return;
    Provisional& provisional = found->second;
    provisional.asking = false;
    const auto& now = editor.filePath();
    if (!now || !samePlace(*now, provisional.file) || projects_.ref(provisional.file)) {
        // The tab went to another file, or this one found its project by another road.
        provisional_.erase(found);
        (void)takeKept(editor);
        return;
    }
    switch (answer) {
    case CloudProjectFile::Availability::available: {
        projects_.remember(provisional.project, provisional.file, provisional.identity);
        const bool connected = provisional.connected;
        const std::optional<CloudProjectRef> remembered = projects_.ref(provisional.file);
        provisional_.erase(found);
        entriesOfUnsettled_.erase(&editor);
        if (!connected && remembered)
            bind(editor, *remembered, takeKept(editor));
        return;
    }
    case CloudProjectFile::Availability::missing: {
        // The project is gone: the file goes on as a copy of its own.
        const QPointer<EditorWindowController> tab = provisional.tab;
        const std::filesystem::path file = provisional.file;
        const bool connected = provisional.connected;
        provisional_.erase(found);
        entriesOfUnsettled_.erase(&editor);
        (void)takeKept(editor);
        if (connected && disconnect)
            disconnect(editor);
        if (!tab)
            return;
        (void)WindowAlert{notConnectedTitle,
                          "\u201c" + file.stem().string() +
                              "\u201d was shared from a sharing account that isn\u2019t signed in on this "
                              "computer, or sharing was stopped. It opens as a copy of its own; edits here "
                              "don\u2019t reach the others. To work on the shared file, ask its owner to "
                              "invite you.",
                          {"OK"}}
            .run(tab->rootWidget());
        return;
    }
    case CloudProjectFile::Availability::unknown:
        // The store can't say now (locked, down): the edits queue for it as a known file's do, and it
        // is asked again once it opens.
        if (!provisional.connected && sharing_.isAvailable() && connect) {
            provisional.connected = true;
            connect(editor, provisional.project, takeKept(editor));
        }
        return;
    }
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
        // A file that starts being shared takes an identity of its own, so that it is known again
        // wherever it goes before its first save; it is remembered once written, so that a file that
        // kept its old entry is not asked about as another.
        std::string identity;
        if (ref && projects_.ref(file)) {
            identity = CloudProjectFile::newIdentity();
            projects_.expectIdentity(file, identity);
        }
        const std::vector<std::uint8_t> changed = CloudProjectFile::setting(ref, bytes, identity);
        try {
            CoordinatedFile::write(changed, file, presenter);
        } catch (const std::exception&) {
            projects_.settleIdentity(identity, false);
            throw;
        }
        projects_.settleIdentity(identity, true);
    } catch (const std::exception&) {
        // The file keeps its old entry; sharing goes on without it.
        return;
    }
    if (open)
        open->noteDiskState();
}

} // namespace pelto
