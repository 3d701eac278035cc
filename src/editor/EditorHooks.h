#pragma once

// What the editor needs of the objects that sit above it and share its document: the canvas
// interaction and the moodboard syncer. The editor library is below both, so it names them only
// through these interfaces; whoever opens a document owns the editor and its interaction side by
// side, and the interaction registers itself with `Editor::setInteraction` (and unregisters before it
// goes). An editor without a registered interaction behaves as if no gesture, text edit or vector
// session were running.

#include "core/model/MoodboardService.h"
#include "core/model/NodeID.h"
#include "editor/Viewport.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

struct TextStyle;

class EditorInteraction {
public:
    /// The tool changed from `from` to the editor's current tool: ends text editing, finishes a pen
    /// path, clears the marquee, guides and hover, and asks for the overlay to be redrawn.
    virtual void toolChanged(Tool from) = 0;
    /// Ends in-canvas text editing when it runs (committing "Edit text" when `commit`); otherwise
    /// nothing.
    virtual void endTextEditing(bool commit) = 0;
    /// Ends the vector edit session, which mirrors its layer (none now) into the editor's
    /// `vectorEditNode`.
    virtual void endVectorEditing() = 0;
    /// A pointer gesture holds the transaction open.
    [[nodiscard]] virtual bool isDragging() const = 0;
    /// An in-canvas text edit session is active.
    [[nodiscard]] virtual bool isTextEditing() const = 0;
    /// Deletes the selected points of the vector edit session; false when there were none to delete,
    /// so the caller deletes the selected layers instead.
    virtual bool deleteSelectedVertices() = 0;

    /// The characters selected in the running in-canvas text edit: its layer and the range from
    /// `lower` to `upper` (UTF-16 offsets, end exclusive, never empty).
    struct TextSelection {
        NodeID node;
        std::int64_t lower = 0;
        std::int64_t upper = 0;
    };
    /// The selection of the running text edit; none without a text edit or when it selects nothing.
    [[nodiscard]] virtual std::optional<TextSelection> textSelection() const = 0;
    /// Applies `change` to the selected characters of the text edit, or else to the whole text of
    /// every selected text layer, as the step `name` (the transaction left open when `live`).
    virtual void applyTextStyle(const std::string& name, bool live,
                                const std::function<void(TextStyle&)>& change) = 0;

protected:
    ~EditorInteraction() = default;
};

/// Where the sync of one moodboard frame stands: loading (`done` of `total` images taken in) or
/// failed with a message.
struct MoodboardStatus {
    std::int64_t done = 0;
    std::int64_t total = 0;
    /// The failure's message; none while loading.
    std::optional<std::string> failure;
    /// "Loading…" while the total is below 1, else "Loading done of total" ("Loading 3 of 12"); a
    /// failure's message.
    [[nodiscard]] std::string label() const;
    bool operator==(const MoodboardStatus&) const = default;
};

class EditorMoodboards {
public:
    /// A moodboard search runs: a transaction left open stays open.
    [[nodiscard]] virtual bool searching() const = 0;
    /// An undo or redo put back the layers `ids`; boards holding them apply their filters again.
    /// Called after the undo flags are refreshed, so a commit made here lands on a settled history.
    virtual void stepApplied(const std::vector<NodeID>& ids) = 0;
    /// The status of the moodboard frame `frame` while it syncs or after its sync failed; none
    /// otherwise. Main thread only, like the rest of the editor.
    [[nodiscard]] virtual std::optional<MoodboardStatus> status(NodeID frame) const;
    /// The favicon file of a web service as fetched (any image format, untrusted bytes); none until
    /// it was fetched and for the local services.
    [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> icon(MoodboardService service) const;

protected:
    ~EditorMoodboards() = default;
};

} // namespace pelto
