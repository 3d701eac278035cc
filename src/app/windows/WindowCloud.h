#pragma once

// The cloud steps of the document windows: whether a tab's file belongs to a shared project, the
// "cloud.json" entry an owner's saved file carries (a member's carries "joined.json") and the
// "unsent.json" entry of a shared file saved before the store confirmed its changes, binding a freshly
// opened file to its project, following a file that moved, and writing or removing a file's project
// entry when sharing starts or stops.
//
// A shared file may move by any road: renamed or moved in a tab (the project follows at once), or
// moved by another program while no tab showed it. Then the file's own entries name its project, and
// a project whose one remembered file is gone is taken over by this file at its new place when it
// carries the identity this computer remembers for the project's file (each save as the project's file
// writes a new one, remembered once its write succeeded: until its outcome is known, the file carrying
// either the new or the old one is the project's file, so that neither a failed write nor a program
// killed while writing makes the person's own file a stranger). Any other file naming that project (a copy or
// backup made before the last save, a file someone sent) takes it over only when the person says it is the
// shared file; a copy of a project whose file is still here says that it opens unconnected. A file that takes
// its project over from an older state than the project's file was last saved in (a backup answered as the
// shared file, one restored over its place) may lack batches the newer state sent under the client number to
// peers that hold them: its document gives the number up and goes on under a fresh one before it is
// connected. A file whose entries name a project that cannot be settled at opening keeps those entries on
// every save and is never written without them.
//
// A file that opens as a copy of its own while it names a project (answered not to be the shared file,
// or a copy of a project whose file is elsewhere) draws what it makes under a client number of its own,
// and its steps are stamped as a connected file's are and kept in it beside the batches it brought:
// if it is used as the shared file later, the question counts them with those, and they go out as the
// file's own, so that no copy misses what was made or changed in it. The same holds for a file whose
// project the store is being asked about, until it is connected. A file saved as a copy of its own keeps
// the identity it came with, which may be that of the project's last save (a copy made after it): it is
// asked about all the same, wherever it is opened (also when it was saved over the project's file's place),
// so that what was done in it as a copy goes out only on the person's word.
//
// A file this computer does not remember for its project (settings reset, a second computer, a file
// someone crafted) and a file at the project's remembered place that is not the one last saved there as
// the project's file (a backup put back, another file copied over it) take the project over, and send
// the changes they carry, only when the person says it is the shared file: until then they open as
// copies of their own. An owner's file answered so, opened while the store cannot say whether its
// project exists, is connected for the time being so that its edits queue for the store, and the store
// is asked again once it opens.
//
// The share controller lives above the windows: the shell hands in how to connect an editor
// (`connect`). Without it (tests of the windows, a build without sharing) files open unconnected.
// Main thread only; the store's availability question runs on the sharing worker.

#include "app/windows/WindowAlert.h"
#include "cloud/CloudProject.h"
#include "cloud/UnsentBatches.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/sync/SyncBatch.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace pelto {

class CloudSharing;
class Editor;
class EditorWindowController;

class WindowCloud final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* notConnectedTitle = "This Copy Isn\u2019t Connected";
    static constexpr const char* notFoundTitle = "This Shared File Isn\u2019t Connected";
    static constexpr const char* copyTitle = "This Copy Isn\u2019t Shared";
    static constexpr const char* claimTitle = "Is This the Shared File?";
    static constexpr const char* claimButton = "Use This File";

    WindowCloud(CloudSharing& sharing, CloudProjectStore& projects, QObject* parent = nullptr);
    ~WindowCloud() override;

    /// Connects an open editor to its project (the share controller, with `waitForZone` false), handing
    /// it the batches its file kept unsent.
    std::function<void(Editor&, const CloudProjectRef&, std::vector<SyncBatch> unsent)> connect;
    /// The editor's batches that the store of the project's zone has not confirmed; none when the editor
    /// is not connected to that zone.
    std::function<std::optional<std::vector<SyncBatch>>(const Editor&, const CloudProjectRef&)> unconfirmed;
    /// What the editor's connection to the project's zone keeps for the peers; none when the editor is
    /// not connected to that zone (its saves keep what its file brought).
    std::function<std::optional<UnsentBatches::ForPeers>(const Editor&, const CloudProjectRef&)> forPeers;
    /// Ends an editor's connection (one made for the time being whose project turned out to be gone).
    std::function<void(Editor&)> disconnect;

    [[nodiscard]] CloudSharing& sharing() const { return sharing_; }
    [[nodiscard]] CloudProjectStore& projects() const { return projects_; }

    /// Sharing is available, the editor has a file, and the store remembers a project for it (or the
    /// editor is connected to its file's project for the time being).
    [[nodiscard]] bool isConnectedToProject(const Editor& editor) const;
    /// What a save of a shared file writes beside the document.
    struct SaveEntries {
        std::vector<DocumentFile::ExtraEntry> entries;
        /// The new identity the entries give the file; empty when they give none. Handed to
        /// `saveEnded` once the write's outcome is known.
        std::string identity;
        /// The entries keep batches of this copy's own that go out once the store takes them: the file
        /// is its project's, or its project is being asked about. Those a file open as a copy of its own
        /// keeps go out only on the person's word, whatever the store does, and what they keep for the
        /// peers alone is not such.
        bool awaitStore = false;
    };
    /// The entries to save with `editor`'s document to `file`: the project entry of a file of a project
    /// this user owns (a member's carries the joined entry), and for a file of any shared project the
    /// batches the store has not confirmed (those of the connection, or, unconnected, those its file
    /// kept when it was opened). The file is known by the identity they give it as well as by its old
    /// one until `saveEnded`.
    [[nodiscard]] SaveEntries extras(const Editor& editor, const std::optional<std::filesystem::path>& file);
    /// The write of a save whose entries gave the file `identity` ended: written, the file is known by
    /// that identity from now on; not written, it is known by the one it had. Needs no window: an
    /// automatic save may end after its tab closed.
    void saveEnded(const std::string& identity, bool written);
    /// After `tab` opened `file`, whose container bytes were `data`: connects a file of a known
    /// project, binds a file whose own entry names a reachable project, and says so once when that
    /// project is gone.
    void documentDidOpen(EditorWindowController& tab, const std::filesystem::path& file,
                         std::span<const std::uint8_t> data);
    /// The file of a tab moved from `from` to `to` (renamed, moved in a tab or by another program): its
    /// project goes with it.
    void fileMoved(const std::filesystem::path& from, const std::filesystem::path& to);
    /// Makes `file` carry `ref` as its project entry, or none. A project this user does not own is
    /// never written into a file; an unchanged entry is not written again. `open` is the tab showing
    /// the file, if any: it takes the new date as its own.
    void markProject(const std::optional<CloudProjectRef>& ref, const std::filesystem::path& file,
                     EditorWindowController* open);

private:
    /// What an opened file is to sharing, from the projects this computer remembers and the file's own
    /// entries.
    struct Standing {
        enum class Kind {
            unshared,        ///< it names no project
            projectFile,     ///< the project's file: remembered here, or moved here with its identity
            claimant,        ///< it names a project whose file is gone, without that file's identity
            stranger,        ///< at the project's remembered place, without the identity saved there
            copy,            ///< it names a project whose file is elsewhere on this computer
            sharingStopped,  ///< the owner's file without its project entry
            forgottenMember, ///< someone else's project this computer does not remember
            unrememberedOwn, ///< this user's project this computer does not remember: the store says
        } kind = Kind::unshared;
        /// The project remembered for the file, or the one its entries name.
        std::optional<CloudProjectRef> project;
        /// Where the project's file is remembered: gone for a claimant, present for a copy.
        std::filesystem::path projectFile;
    };
    /// The project remembered for `file` whose file `editor` is there: none while the editor is not (or
    /// not yet) the project's file by the person's word, a stranger at that place or a file whose steps
    /// are kept (open as a copy of its own, or waiting for the store's answer).
    [[nodiscard]] std::optional<CloudProjectRef> projectAt(const Editor& editor,
                                                           const std::filesystem::path& file) const;
    /// Settles `file`'s standing; a file that moved here carrying its project's identity takes the
    /// project over.
    [[nodiscard]] Standing settle(const std::filesystem::path& file, std::span<const std::uint8_t> data);

    /// Connects `editor` to `ref` with the batches its file kept, or carries them while sharing is not
    /// available.
    void bind(Editor& editor, const CloudProjectRef& ref, std::vector<SyncBatch> unsent);
    /// Asks whether a file that names a project whose file is gone is that file; binds it if so.
    void askClaim(EditorWindowController& tab, const std::filesystem::path& file, const Standing& standing,
                  std::span<const std::uint8_t> data);
    /// Asks whether a file at its project's remembered place that was not saved there as the project's
    /// file is the shared file; binds it if so.
    void askStranger(EditorWindowController& tab, const std::filesystem::path& file, const Standing& standing,
                     std::span<const std::uint8_t> data);
    /// Asks whether an owner's file this computer does not remember is the shared file; asks the store
    /// about its project if so.
    void askUnremembered(EditorWindowController& tab, const std::filesystem::path& file,
                         const CloudProjectRef& ref, std::span<const std::uint8_t> data);
    /// Asks whether the file of `tab` is `project`'s shared file, saying why and what the batches it
    /// carries would change; `claimed` runs on "Use This File" while the tab still shows `file`. On
    /// Cancel the file goes on as a copy of its own.
    void askWhetherShared(EditorWindowController& tab, const std::filesystem::path& file,
                          const CloudProjectRef& project, const std::string& why,
                          const std::vector<SyncBatch>& carried,
                          std::function<void(EditorWindowController&)> claimed);
    /// Says that a copy of a project whose file is elsewhere opens unconnected; it goes on as a copy of
    /// its own.
    void tellCopy(EditorWindowController& tab, const std::filesystem::path& file, const Standing& standing,
                  std::span<const std::uint8_t> data);
    /// Says that someone else's project this computer does not remember opens unconnected.
    void tellForgottenMember(EditorWindowController& tab, const std::filesystem::path& file,
                             std::span<const std::uint8_t> data);
    /// Asks the store whether an unremembered project of this user exists.
    void askStore(EditorWindowController& tab, const std::filesystem::path& file, const CloudProjectRef& ref,
                  std::span<const std::uint8_t> data);
    /// Asks the store about the project of `editor`'s entry in `provisional_`.
    void askStoreAbout(Editor& editor);
    /// The store's answer about the unremembered project of `editor`.
    void storeAnswered(Editor& editor, CloudProjectFile::Availability answer);
    /// The store may have opened: asks it again about each editor connected for the time being.
    void askStoreAgain();
    /// Shows `alert` over the tab once it is on screen; `answered` gets the answer if the tab is still
    /// there.
    void showWhenShown(EditorWindowController& tab, WindowAlert alert,
                       std::function<void(EditorWindowController&, int)> answered = {});

    /// Keeps the batches an opened file holds unsent while the editor is not connected, so that its
    /// saves keep them too.
    void carryUnsent(Editor& editor, const CloudProjectRef& ref, std::vector<SyncBatch> unsent);
    /// Keeps the sharing entries of an opened file whose project is not settled, so that its saves
    /// write them back as they came until it is.
    void keepEntries(Editor& editor, std::span<const std::uint8_t> data);
    /// The file opens as a copy of its own: its saves keep the number it makes its layers under from
    /// now on, so that if it is used as the shared file later, a layer made under it that no kept step
    /// makes (an earlier version kept none) is told to stay out.
    void keepCopyNumber(Editor& editor);
    /// The file of `editor` goes on as a copy of its own: under a client number of its own, its steps
    /// kept after the batches it carried for `project`.
    void openAsCopy(Editor& editor, const CloudProjectRef& project, std::vector<SyncBatch> carried);
    /// Stamps `editor`'s steps as batches and keeps them after `carried`, the batches its file brought
    /// for `project`, until `takeKept`; its saves write them all as the file's unsent batches.
    void keepSteps(Editor& editor, const CloudProjectRef& project, std::vector<SyncBatch> carried);
    /// Ends the keeping of `editor`'s steps: the batches its file carried and those of its steps since,
    /// in order; none when they were not kept.
    std::vector<SyncBatch> takeKept(Editor& editor);
    /// How many layers of the document the file made while it was open as a copy of its own and that
    /// none of `carried` makes (an earlier version kept no steps of a copy).
    [[nodiscard]] std::size_t layersMadeAsCopy(const Editor& editor,
                                               const std::vector<SyncBatch>& carried) const;
    /// Forgets what is kept for `editor` once it is gone.
    void watchEditor(Editor& editor);

    /// An editor connected to an unremembered project of this user before the store could say whether
    /// the project exists.
    /// Until it is connected, its steps are kept (`kept_`) after the batches the file brought.
    struct Provisional {
        QPointer<EditorWindowController> tab;
        std::filesystem::path file;
        CloudProjectRef project;
        /// The identity the file carries (its last save's, and those of saves under way), remembered
        /// with the project once the store confirms it.
        FileIdentity identity;
        /// Connected for the time being: its saves write the project's entries and unconfirmed batches.
        bool connected = false;
        /// A question to the store is on its way.
        bool asking = false;
    };

    CloudSharing& sharing_;
    CloudProjectStore& projects_;
    /// Batches an opened file kept unsent, held while its editor is not connected to their project.
    std::map<const Editor*, std::pair<CloudProjectRef, std::vector<SyncBatch>>> unsentWhileUnconnected_;
    /// The sharing entries of an opened file whose project is not settled, written back as they came.
    std::map<const Editor*, std::vector<DocumentFile::ExtraEntry>> entriesOfUnsettled_;
    std::map<const Editor*, Provisional> provisional_;
    /// The steps of an editor whose file is not connected to the project it names, stamped as batches.
    struct Kept {
        CloudProjectRef project;
        /// The batches the file brought for the project, then those of the editor's steps.
        std::vector<SyncBatch> batches;
        /// Whether a step was kept: until then a save writes the file's entry as it came.
        bool stepped = false;
        QMetaObject::Connection recording;
    };
    std::map<const Editor*, Kept> kept_;
    /// Editors whose file is at its project's remembered place but not (or not yet, by the person's
    /// word) the project's file.
    std::set<const Editor*> strangers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelto
