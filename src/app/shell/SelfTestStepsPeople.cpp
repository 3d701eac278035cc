// Self-test steps 49 to 68 and the import list: collaborators present, followed and on live links, AI
// agents at work, a narrow inspector, a view-only document, the Home view with a notice shrunk to the
// smallest window, and closing the tab and the window. Collaboration is staged through the editor's
// presence alone: nothing goes over a network.

#include "app/canvas/CanvasView.h"
#include "app/shell/SelfTestArgs.h"
#include "app/shell/SelfTestSteps.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/HomeTab.h"
#include "app/windows/TabWindowHost.h"
#include "core/model/Node.h"
#include "editor/CollaborationSession.h"
#include "editor/Editor.h"
#include "editor/SyncTransport.h"
#include "render/geometry/LayerBounds.h"
#include "ui/controls/Cards.h"
#include "ui/home/HomeStore.h"
#include "ui/inspector/VariablesWindow.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace pelto::SelfTest {

namespace {

/// The sample people: positions 1, 3, 6 and 8 with a first and a last name.
constexpr std::array<const char*, 8> peopleNames{"Mira Koskinen", "Jonas", "Aiko Tanaka", "Lea", "Sami",
                                                 "Noor Haddad",   "Tomas", "Elena Rossi"};

double nowSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

/// The collaborator at position `k` (1 to 8): client 100 + 101 (k − 1).
Peer samplePeer(const Editor& editor, int k, std::optional<Point> cursor,
                std::vector<NodeID> selection = {}) {
    Peer peer;
    peer.id = static_cast<std::uint32_t>(100 + 101 * (k - 1));
    peer.state.name = peopleNames[static_cast<std::size_t>(k - 1)];
    peer.state.page = editor.currentPage();
    peer.state.cursor = cursor;
    peer.state.selection = std::move(selection);
    peer.seen = nowSeconds();
    return peer;
}

Point viewCentre(const Editor& editor) {
    const Viewport& v = editor.viewport();
    return {v.origin.x + editor.viewSize().width * 0.5 / v.zoom,
            v.origin.y + editor.viewSize().height * 0.5 / v.zoom};
}

/// Runs `body` with agents' cursors moving at once, then puts the pause back.
void withoutAgentPause(Editor& editor, const std::function<void()>& body) {
    const double kept = editor.presence().agentSettings.stopInterval;
    editor.presence().agentSettings.stopInterval = 0;
    body();
    editor.presence().agentSettings.stopInterval = kept;
}

/// The first menu item bound to Ctrl+W, depth first through every menu of the application.
QAction* closeTabItem() {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QMenu* menu : top->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_W))
                    return action;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top))
            for (QAction* action : menu->actions())
                if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_W))
                    return action;
    return nullptr;
}

bool themeWindowVisible() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Theme"))
            return true;
    return false;
}

/// Sends nowhere and receives nothing: the staged collaborator lives in this process only.
class NowhereTransport final : public SyncTransport {
public:
    void send(const SyncBatch&) override {}
    void start() override {}
    void stop() override {}
};

const char* truth(bool value) {
    return value ? "true" : "false";
}

} // namespace

void addPeopleSteps(std::vector<Step>& steps, const std::shared_ptr<Context>& c) {
    steps.push_back({"collaborators", [c] {
                         Editor& editor = c->editor();
                         c->setAppearance(false);
                         editor.select(std::vector<NodeID>{});
                         editor.zoomToFitAll();
                         const Point centre = viewCentre(editor);
                         const double z = editor.viewport().zoom;
                         const std::vector<NodeID> layers = c->pageLayers();
                         std::vector<NodeID> selection;
                         if (!layers.empty())
                             selection.push_back(layers.front());
                         editor.presence().update(
                             {samplePeer(editor, 1, Point{centre.x - 240 / z, centre.y - 120 / z}, selection),
                              samplePeer(editor, 2, Point{centre.x + 160 / z, centre.y + 80 / z}),
                              samplePeer(editor, 3, std::nullopt)});
                         c->updateBadge(Updater::Badge::Kind::available, "0.3");
                     }});
    steps.push_back({"collaborators-many", [c] {
                         Editor& editor = c->editor();
                         std::vector<Peer> peers = editor.presence().peers();
                         if (peers.size() >= 2 && peers[1].state.cursor)
                             peers[1].state.cursor->x += 80 / editor.viewport().zoom;
                         peers.push_back(samplePeer(editor, 4, std::nullopt));
                         peers.push_back(samplePeer(editor, 5, std::nullopt));
                         editor.presence().update(peers);
                         c->updateBadge(Updater::Badge::Kind::ready, "0.3");
                     }});
    steps.push_back({"collaborators-follow", [c] {
                         Editor& editor = c->editor();
                         const std::vector<NodeID> layers = c->pageLayers();
                         if (editor.presence().peers().empty() || layers.empty())
                             return;
                         const Peer peer = editor.presence().peers().front();
                         const Rect b = Geometry::renderBounds(layers.front(), editor.document());
                         const Point m{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
                         PresenceState state = editor.presence().state(peer);
                         state.cursor = m;
                         state.view = ViewState{m, 2, editor.viewSize()};
                         editor.presence().setLive(peer.id, state);
                         editor.toggleFollow(peer);
                     }});
    steps.push_back({"collaborators-follow-ended", [c] {
                         c->editor().scroll({40, 0});
                         c->editor().zoomToFitAll();
                     }});
    steps.push_back({"agents", [c] {
                         Editor& editor = c->editor();
                         withoutAgentPause(editor, [&] {
                             const std::vector<NodeID> layers = c->pageLayers();
                             if (layers.empty())
                                 return;
                             std::set<NodeID> changed{layers.front()};
                             const std::vector<NodeID> below = editor.document().descendants(layers.front());
                             for (std::size_t i = 0; i < below.size() && i < 3; ++i)
                                 changed.insert(below[i]);
                             editor.agentWorked("claude", "Claude", "Adding layers", nullptr, changed, {},
                                                std::nullopt, nowSeconds());
                             editor.agentWorked("codex", "Codex", "Looking at the file", nullptr, {}, {},
                                                std::nullopt, nowSeconds());
                         });
                     }});
    steps.push_back({"agents-follow", [c] {
                         Editor& editor = c->editor();
                         if (!editor.presence().agents().empty())
                             editor.toggleFollow(editor.presence().agents().front());
                     }});
    steps.push_back({"agents-dark", [c] {
                         Editor& editor = c->editor();
                         c->setAppearance(true);
                         withoutAgentPause(editor, [&] {
                             const std::vector<NodeID> layers = c->pageLayers();
                             if (layers.empty())
                                 return;
                             const std::vector<NodeID> below = editor.document().descendants(layers.front());
                             std::set<NodeID> changed;
                             for (std::size_t i : {std::size_t{7}, std::size_t{8}})
                                 if (i < below.size())
                                     changed.insert(below[i]);
                             editor.agentWorked("codex", "Codex", "Changing layers", nullptr, changed, {},
                                                std::nullopt, nowSeconds());
                         });
                     }});
    steps.push_back({"agents-gone", [c] {
                         Editor& editor = c->editor();
                         c->setAppearance(false);
                         editor.pruneAgents(nowSeconds() + editor.presence().agentSettings.idleTimeout + 1);
                     }});
    steps.push_back({"collaborators-narrow", [c] { c->tab->setRightPanelWidthForTesting(241); }});
    steps.push_back({"collaborators-narrow-three", [c] {
                         std::vector<Peer> peers = c->editor().presence().peers();
                         if (peers.size() > 3)
                             peers.resize(3);
                         c->editor().presence().update(peers);
                     }});
    steps.push_back({"collaborators-dark", [c] {
                         Editor& editor = c->editor();
                         c->tab->setRightPanelWidthForTesting(301);
                         std::vector<Peer> peers = editor.presence().peers();
                         peers.push_back(samplePeer(editor, 4, std::nullopt));
                         peers.push_back(samplePeer(editor, 5, std::nullopt));
                         editor.presence().update(peers);
                         c->setAppearance(true);
                         c->updateBadge(Updater::Badge::Kind::updated, "0.3");
                     }});
    steps.push_back({"collaborators-eight", [c] {
                         Editor& editor = c->editor();
                         c->setAppearance(false);
                         c->updateBadge(Updater::Badge::Kind::none);
                         const Point centre = viewCentre(editor);
                         const double z = editor.viewport().zoom;
                         std::vector<Peer> eight;
                         for (int i = 0; i < 8; ++i) {
                             Peer peer = samplePeer(editor, i + 1,
                                                    Point{centre.x + ((i % 4) - 2) * 160 / z + 80 / z,
                                                          centre.y + (i / 4) * 120 / z - 80 / z});
                             peer.state.user = "_selftest" + std::to_string(i);
                             eight.push_back(std::move(peer));
                         }
                         Presence& presence = editor.presence();
                         presence.update(eight);
                         const std::vector<Peer> peers = presence.peers();
                         for (std::size_t k = 0; k < peers.size(); ++k) {
                             presence.setLive(peers[k].id, peers[k].state);
                             presence.setPath(peers[k].id,
                                              k < 6 ? LivePath::direct() : LivePath::via(peers.front().id));
                         }
                     }});
    steps.push_back({"collaborators-eight-dark", [c] { c->setAppearance(true); }});
    // The collaborator's live preview enters as a peer's would: through a collaboration session,
    // here on a transport that reaches nobody.
    auto remote = std::make_shared<std::unique_ptr<CollaborationSession>>();
    steps.push_back(
        {"collaborators-remote-drag", [c, remote] {
             Editor& editor = c->editor();
             c->setAppearance(false);
             editor.select(std::vector<NodeID>{});
             const std::vector<NodeID> layers = c->pageLayers();
             if (layers.empty())
                 return;
             if (!*remote) {
                 *remote =
                     std::make_unique<CollaborationSession>(editor, std::make_shared<NowhereTransport>());
                 (*remote)->start();
             }
             const NodeID layer = layers.front();
             const Node start = *editor.document().node(layer);
             const Rect b = Geometry::renderBounds(layer, editor.document());
             const auto dragBy = [c, remote, layer, start, b](double d) {
                 if (!c->tab || !*remote)
                     return;
                 Editor& e = c->editor();
                 Document moved = e.document();
                 moved.mutate(layer, [&](Node& n) {
                     n.transform = start.transform.concatenating(AffineTransform::translation(d, 0));
                 });
                 const NodeID nodes[] = {layer};
                 (*remote)->receivePreview(100, DocumentSync::syncChanges(moved, e.savableDocument(), nodes,
                                                                          DocumentLevel::excluded));
                 Peer peer = samplePeer(e, 1, Point{b.midX() + d, b.midY()}, {layer});
                 peer.state.view = ViewState{viewCentre(e), e.viewport().zoom, e.viewSize()};
                 e.presence().update({peer});
                 e.presence().setLive(peer.id, peer.state);
                 e.presence().setPath(peer.id, LivePath::direct());
             };
             dragBy(60);
             QTimer::singleShot(400, &c->canvas(), [dragBy] { dragBy(160); });
         }});
    steps.push_back({"collaborators-remote-drag-ended", [c, remote] {
                         if (*remote) {
                             (*remote)->peerLeft(100);
                             (*remote)->stop();
                             remote->reset();
                         }
                         c->editor().presence().update({});
                     }});
    steps.push_back({"collaborators-view-only", [c] {
                         Editor& editor = c->editor();
                         c->setAppearance(false);
                         const std::vector<NodeID> layers = c->pageLayers();
                         if (!layers.empty())
                             editor.select(layers.front());
                         editor.setTool(Tool::rectangle);
                         editor.setCanEdit(false);
                     }});
    steps.push_back({"collaborators-view-only-dark", [c] { c->setAppearance(true); }});
    steps.push_back({"collaborators-left", [c] {
                         Editor& editor = c->editor();
                         c->setAppearance(false);
                         editor.setCanEdit(true);
                         editor.select(std::vector<NodeID>{});
                         editor.presence().update({});
                         c->updateBadge(Updater::Badge::Kind::none);
                     }});
    steps.push_back(
        {"home-resize-notice", [c] {
             if (!c->home)
                 return;
             HomeStore& home = *c->home;
             std::optional<HomeNotice> kept;
             if (const HomeNotice* notice = home.notice())
                 kept = *notice;
             HomeNotice notice;
             notice.id = QStringLiteral("selftest");
             notice.title = QStringLiteral("New: email updates about Pelto");
             notice.detail = QStringLiteral("Get an occasional email about new versions. Optional, and "
                                            "only the developer sees your address.");
             notice.actionTitle = QStringLiteral("Sign Up…");
             notice.dismissTitle = QStringLiteral("No Thanks");
             notice.onAction = [] {};
             notice.onDismiss = [] {};
             home.setNotice(notice);
             {
                 // Laid out for real but never put on a screen.
                 auto window = std::make_unique<QWidget>();
                 window->setAttribute(Qt::WA_DontShowOnScreen);
                 window->setMinimumSize(760, 480);
                 auto* layout = new QVBoxLayout(window.get());
                 layout->setContentsMargins(0, 0, 0, 0);
                 QWidget* view =
                     HomeTab::makeView([](const std::string&, bool) {}, nullptr, window.get(), &home);
                 layout->addWidget(view);
                 window->resize(1280, 824);
                 window->show();
                 layout->activate();
                 window->resize(760, 480);
                 layout->activate();
                 const double h = view->height();
                 c->print(std::string("selftest: home resize with notice ") + (h == 480 ? "ok" : "FAILED") +
                          " (height " + decimal(h) + ", wanted 480)");
                 window->close();
             }
             if (kept)
                 home.setNotice(*kept);
             else
                 home.clearNotice();
         }});
    steps.push_back(
        {"close-window", [c] {
             TabWindowHost* host = c->host;
             if (!host || !c->tab) {
                 c->print("selftest: close FAILED (no host)");
                 return;
             }
             Editor& editor = c->editor();
             const std::filesystem::path folder =
                 c->folder.empty() ? std::filesystem::temp_directory_path() : c->folder;
             editor.markSaved((folder / "close-window.pelt").string());
             QAction* item = closeTabItem();
             const bool wired = item && item->text().startsWith(QStringLiteral("Close tab"));
             (void)VariablesWindow::show(editor, host);
             const bool themeBefore = themeWindowVisible();
             // Through the menu item itself, so a binding to anything else shows as a tab left open.
             if (item)
                 item->trigger();
             else
                 host->closeTab();
             const std::size_t tabs = host->tabs().size();
             const bool home = host->active() == nullptr;
             const bool openAfterW = host->isVisible();
             host->close();
             const bool openNow = host->isVisible();
             const bool themeAfter = themeWindowVisible();
             const bool ok =
                 home && tabs == 0 && wired && openAfterW && !openNow && themeBefore && !themeAfter;
             c->print(std::string("selftest: close ") + (ok ? "ok" : "FAILED") + " (⌘W item wired " +
                      truth(wired) + "; after ⌘W: tabs " + std::to_string(tabs) + ", home " + truth(home) +
                      ", window open " + truth(openAfterW) + "; close button: window open " + truth(openNow) +
                      "; Theme open before " + truth(themeBefore) + ", after " + truth(themeAfter) + ")");
         }});
}

std::vector<Step> mainSteps(const std::shared_ptr<Context>& context) {
    std::vector<Step> steps;
    addSelectionSteps(steps, context);
    addCanvasSteps(steps, context);
    addBoardSteps(steps, context);
    addPeopleSteps(steps, context);
    return steps;
}

std::vector<Step> importSteps(const std::shared_ptr<Context>& c) {
    std::vector<Step> steps;
    steps.push_back({"import-fit", [c] {
                         c->editor().markUnsaved();
                         c->editor().zoomToFitAll();
                     }});
    steps.push_back({"import-select-instance", [c] {
                         Editor& editor = c->editor();
                         const Document& doc = editor.document();
                         for (NodeID id : doc.descendants(editor.currentPage())) {
                             const std::optional<Node> node = doc.node(id);
                             if (!node || node->kind != NodeKind::instance)
                                 continue;
                             const std::vector<NodeID> ancestors = doc.ancestors(id);
                             const NodeID target =
                                 ancestors.size() >= 2 ? ancestors[ancestors.size() - 2] : id;
                             editor.select(target);
                             editor.zoomToSelection();
                             editor.select(id);
                             return;
                         }
                     }});
    steps.push_back({"import-page-2", [c] {
                         Editor& editor = c->editor();
                         const std::vector<NodeID>& pages = editor.document().pages();
                         if (pages.size() < 2)
                             return;
                         editor.setCurrentPage(pages[1]);
                         editor.zoomToFitAll();
                     }});
    return steps;
}

} // namespace pelto::SelfTest
