#pragma once

// What the share panel asks of the share controller, and what the controller tells the panel back.
// The panel never touches the sharing service: it posts a request ("PeltoShareDocument") about its
// editor on the process's `ShareRequestCenter`, and the controller answers through the editor's
// `Sharing` object and the share status ("PeltoShareStatus", state "working", "copied" or "failed").

#include <QObject>

#include <optional>
#include <string>

namespace pelto {

class Editor;
class SettingsStore;

/// Who may open the share link: only invited people, anyone to view, anyone to edit.
enum class ShareAccess { invited, view, edit };

[[nodiscard]] const char* toString(ShareAccess access);
[[nodiscard]] std::optional<ShareAccess> shareAccessFromString(const std::string& raw);

/// The request's entries as the panel posts them. Every entry may be missing; the controller decides
/// what a missing or unknown one means.
struct ShareRequest {
    static constexpr const char* notification = "PeltoShareDocument";
    static constexpr const char* status = "PeltoShareStatus";
    /// The access last chosen in the panel.
    static constexpr const char* preferredKey = "share.access";

    std::optional<std::string> action;
    std::optional<std::string> access;
    std::optional<std::string> member;
    std::optional<bool> canEdit;
    std::optional<std::string> address;
    std::optional<std::string> link;

    /// The access last chosen in the panel; "invited" until one was.
    [[nodiscard]] static ShareAccess preferred(const SettingsStore& settings);
    static void setPreferred(ShareAccess access, SettingsStore& settings);
};

class ShareRequestCenter final : public QObject {
    Q_OBJECT
public:
    /// The process's centre, like the platform's default notification centre.
    [[nodiscard]] static ShareRequestCenter& instance();

    void post(Editor* editor, const ShareRequest& request) { Q_EMIT requested(editor, request); }
    void postStatus(const Editor* editor, const QString& state) { Q_EMIT statusPosted(editor, state); }

Q_SIGNALS:
    /// "PeltoShareDocument": `request` concerns `editor` (none when the poster named no editor).
    void requested(pelto::Editor* editor, const pelto::ShareRequest& request);
    /// "PeltoShareStatus": the progress of copying `editor`'s link.
    void statusPosted(const pelto::Editor* editor, const QString& state);
};

} // namespace pelto
