#pragma once

// Where requests to play or edit a prototype are posted, so that the canvas overlay and the inspector
// need not know the prototype player or the interaction editor that carry them out. Main thread.
//
//     connect(&PrototypeCenter::instance(), &PrototypeCenter::presentFlow, hub,
//             [](Editor* editor, const FlowRequest& request) { ... });

#include "core/model/NodeID.h"

#include <QObject>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>

namespace pelto {

class Editor;

/// What a present request asks for: a flow's starting frame (a play button), or a mode, "present" or
/// "preview" (the inspector header); the player decides what to show from whichever is given.
struct FlowRequest {
    std::optional<NodeID> frame;
    std::string mode;

    static constexpr const char* presentMode = "present";
    static constexpr const char* previewMode = "preview";
};

class PrototypeCenter final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static PrototypeCenter& instance();

Q_SIGNALS:
    /// "PeltoPresentFlow": play `editor`'s prototype as `request` says.
    void presentFlow(pelto::Editor* editor, const pelto::FlowRequest& request);
    /// "PeltoOpenInteraction": open the interaction editor of reaction `index` of `node` next to
    /// `anchor`, a rectangle in screen coordinates.
    void openInteraction(pelto::Editor* editor, pelto::NodeID node, std::int64_t index, QRectF anchor);
};

} // namespace pelto
