#pragma once

// "--prototype-snapshot <folder>": a developer check of the player. It builds a two-frame sample
// prototype, plays it in a preview panel and presentation windows through a fixed sequence of steps
// (open, first frame, a click, a smart-animate transition frozen at fixed points, the destination),
// writes PNG snapshots of the windows and of seven device mockups into the folder and prints one
// "wrote" line per window snapshot. Steps tick every 0.03 s on the given clock; a step that does not
// finish within 10 s is abandoned. A write that fails or a step that times out is a failure: the
// check prints "prototype-snapshot: FAIL ..." and finishes with a non-zero status.

#include "core/document/tree/Document.h"
#include "core/model/NodeID.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pelto {

class EditorClock;
class PresentationWindow;
class PreviewPanel;
class ProtoRenderCache;

class PrototypeSnapshotCheck final : public QObject {
    Q_OBJECT
public:
    struct Sample {
        Document doc;
        NodeID page;
        NodeID frame5;
        NodeID frame6;
    };

    struct Options {
        std::filesystem::path folder;
        std::shared_ptr<EditorClock> clock;
        /// Runs frame renders and smart-animate builds; the cache's own threads when none.
        std::function<void(std::function<void()>)> renders;
    };

    /// The folder after "--prototype-snapshot", or none (also when nothing follows it).
    [[nodiscard]] static std::optional<std::filesystem::path> directory(const std::vector<std::string>& args);
    /// The two-frame sample, with the page's device when `device`.
    [[nodiscard]] static Sample sampleDocument(bool device);

    PrototypeSnapshotCheck(Options options, std::ostream& out, QObject* parent = nullptr);
    ~PrototypeSnapshotCheck() override;

    /// Starts the steps; `finished` comes after the last one.
    void start();
    [[nodiscard]] int failures() const { return failures_; }

Q_SIGNALS:
    /// 0 when every step finished and every snapshot was written.
    void finished(int status);

private:
    struct Step {
        std::string name;
        std::function<bool()> run;
    };
    [[nodiscard]] std::vector<Step> steps();
    void tick();
    void shot(QWidget* view, const std::string& file);
    void renderDevices();
    [[nodiscard]] bool shown(const PresentationWindow* window) const;

    Options options_;
    std::ostream& out_;
    std::unique_ptr<ProtoRenderCache> cache_;
    std::vector<Step> steps_;
    std::size_t index_ = 0;
    double stepStart_ = 0;
    int failures_ = 0;
    int frameTicks_ = 0;
    QPointer<PreviewPanel> preview_;
    QPointer<PresentationWindow> present_;
    QPointer<PresentationWindow> plain_;
};

} // namespace pelto
