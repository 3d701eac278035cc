#pragma once

// What the prototype player tests share: a document builder for frames with reactions, a render
// cache whose renders wait in a queue until the test runs them (a recording renderer that paints
// each frame a flat colour), and a player on a fake clock.

#include "app/prototype/ProtoRenderCache.h"
#include "app/prototype/PrototypePlayer.h"

#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "editor/EditorClock.h"

#include <QCoreApplication>
#include <QImage>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelto::playertest {

/// Renders that wait until `run` and then deliver on the next event processing.
struct Renders {
    struct Call {
        NodeID node;
        Rect rect;
        double scale = 0;
    };
    std::vector<Call> calls;
    std::deque<std::function<void()>> jobs;

    ProtoRenderCache::Renderer renderer() {
        return [this](const Document&, NodeID node, const Rect& rect, double scale) {
            calls.push_back({node, rect, scale});
            const QSize size = ProtoRenderCache::pixelSize(rect, scale);
            // Small pictures: the tests look at keys and placement, not at pixels.
            QImage picture(std::min(size.width(), 64), std::min(size.height(), 64),
                           QImage::Format_ARGB32_Premultiplied);
            picture.fill(QColor::fromRgb(
                static_cast<QRgb>(0xFF000000u | (static_cast<std::uint32_t>(node.raw) * 2654435761u))));
            return picture;
        };
    }
    ProtoRenderCache::Runner runner() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    /// Runs the waiting renders and delivers their pictures.
    void run() {
        while (!jobs.empty()) {
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        QCoreApplication::processEvents();
    }
};

/// A page of frames with reactions, built straight into a document.
struct Page {
    Document doc;
    NodeID page;

    Page() : page(doc.pages().front()) {}

    NodeID frame(const std::string& name, Rect r, std::optional<NodeID> parent = std::nullopt,
                 NodeKind kind = NodeKind::frame) {
        return doc.create(kind, name, parent.value_or(page), std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(r.origin.x, r.origin.y);
            n.size = r.size;
        });
    }
    NodeID layer(const std::string& name, Rect r, NodeID parent, NodeKind kind = NodeKind::rectangle) {
        return frame(name, r, parent, kind);
    }
    void react(NodeID node, TriggerKind trigger, std::vector<ProtoAction> actions,
               std::vector<std::int64_t> keys = {}, double delay = 0) {
        doc.mutate(node, [&](Node& n) {
            Reaction r;
            r.trigger = trigger;
            r.actions = std::move(actions);
            r.keyCodes = std::move(keys);
            r.delay = delay;
            n.reactions.write().push_back(std::move(r));
        });
    }
    static ProtoAction navigate(NodeID to, TransitionKind kind = TransitionKind::instant,
                                double duration = 0.3) {
        ProtoAction a;
        a.kind = ActionKind::navigate;
        a.destination = to;
        a.transition.kind = kind;
        a.transition.duration = duration;
        a.transition.easing = EasingKind::linear;
        return a;
    }
    static ProtoAction link(const std::string& url) {
        ProtoAction a;
        a.kind = ActionKind::openURL;
        a.url = url;
        return a;
    }
    static ProtoAction of(ActionKind kind, std::optional<NodeID> to = std::nullopt) {
        ProtoAction a;
        a.kind = kind;
        a.destination = to;
        a.transition.kind = TransitionKind::instant;
        return a;
    }
};

/// A player over a page on a fake clock, its renders held in `renders`, its links recorded.
struct Rig {
    Renders renders;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ProtoRenderCache cache{renders.renderer(), renders.runner()};
    std::vector<std::string> links;
    bool animateShaders = true;
    std::vector<double> shaderTimes;

    PrototypePlayer::Services services() {
        return {cache,
                clock,
                {},
                [](const Document&, NodeID, const Rect&, double, const std::set<NodeID>&) {
                    QImage picture(8, 8, QImage::Format_ARGB32_Premultiplied);
                    picture.fill(Qt::red);
                    return picture;
                },
                std::size_t{64} << 20,
                [this](const QUrl& url) {
                    links.push_back(url.toString(QUrl::FullyEncoded).toStdString());
                    return url.host() != QStringLiteral("unreachable.test");
                },
                [this] { return animateShaders; },
                [this](const Document&, NodeID, const Rect&, double, double time) {
                    shaderTimes.push_back(time);
                    QImage picture(8, 8, QImage::Format_ARGB32_Premultiplied);
                    picture.fill(Qt::green);
                    return picture;
                }};
    }
    std::unique_ptr<PrototypePlayer> player(const Page& page, NodeID start, Editor* editor = nullptr) {
        auto p = std::make_unique<PrototypePlayer>(editor, page.doc, page.page, start, services());
        p->setBackingScale(1);
        p->setViewSize({400, 800});
        return p;
    }
    /// Shows the start frame and lets its picture arrive.
    void begin(PrototypePlayer& p) {
        p.relayout();
        p.show(p.current());
        renders.run();
    }
    /// Runs renders and moves the clock by `seconds` in display-link steps.
    void play(double seconds) {
        renders.run();
        const int steps = static_cast<int>(std::ceil(seconds / PrototypePlayer::frameInterval)) + 1;
        for (int i = 0; i < steps; ++i) {
            clock->advance(PrototypePlayer::frameInterval);
            renders.run();
        }
    }
};

} // namespace pelto::playertest
