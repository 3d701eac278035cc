// Self-test steps 32 to 48: the glass frame dragged with a check of how the drag was drawn,
// moodboards fed by the fake boards from a web board, a folder and a Photos album, a colour filter, a
// missing album, a shader frame with a check that its animation runs, and the briefing page filled in.

#include "app/canvas/CanvasLift.h"
#include "app/canvas/CanvasView.h"
#include "app/canvas/ShaderAnimation.h"
#include "app/canvas/TileCache.h"
#include "app/shell/SelfTestBoards.h"
#include "app/shell/SelfTestSteps.h"
#include "app/windows/EditorWindowController.h"
#include "commands/ViewCommands.h"
#include "core/document/moodboard/MoodboardOperations.h"
#include "core/model/Briefing.h"
#include "core/model/Node.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "moodboards/MoodboardCommands.h"
#include "moodboards/MoodboardSyncer.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace pelto::SelfTest {

namespace {

constexpr Modifiers noModifiers{};

MoodboardSyncer* syncerOf(Editor& editor) {
    return dynamic_cast<MoodboardSyncer*>(editor.moodboards());
}

/// Inserts a moodboard as the user's own insertion does: a folder or album linked on this computer.
void insertBoard(const std::shared_ptr<Context>& c, MoodboardService service, const std::string& board,
                 Point at) {
    const MoodboardLink link(service, board);
    if (const auto& insert = c->canvas().placeHooks.insertMoodboard) {
        (void)insert(link, at, std::nullopt);
        return;
    }
    if (MoodboardSyncer* syncer = syncerOf(c->editor()))
        (void)MoodboardCommands::insertMoodboard(c->editor(), *syncer, link, at);
}

Point middle(const Rect& r) {
    return {r.minX() + r.width() / 2, r.minY() + r.height() / 2};
}

} // namespace

void addBoardSteps(std::vector<Step>& steps, const std::shared_ptr<Context>& c) {
    steps.push_back({"liquid-glass-dragging", [c] {
                         const std::optional<NodeID> glass = c->pageLayer("Glass");
                         if (!glass)
                             return;
                         const Point p = c->toView(middle(c->editor().document().absoluteBounds(*glass)));
                         c->interaction().mouseDown(p, noModifiers, 1);
                         for (int k = 1; k <= 12; ++k) {
                             c->interaction().mouseDragged({p.x + 12.0 * k, p.y + 3.0 * k}, noModifiers);
                             c->canvas().layoutNow();
                         }
                         std::vector<double> millis = c->canvas().liveRegionMillis();
                         std::sort(millis.begin(), millis.end());
                         const double median = millis.empty() ? 0 : millis[millis.size() / 2];
                         const CanvasLift* lift = c->canvas().lift();
                         char text[64];
                         std::snprintf(text, sizeof text, "%.1f", median);
                         c->print(std::string("selftest: glass drag lifted live = ") +
                                  (lift && lift->live ? "true" : "false") + ", region redraws " +
                                  std::to_string(millis.size()) + ", median " + text + " ms");
                     }});
    steps.push_back({"liquid-glass-dropped", [c] {
                         if (const std::optional<NodeID> glass = c->pageLayer("Glass"))
                             c->interaction().mouseUp(
                                 c->toView(middle(c->editor().document().absoluteBounds(*glass))),
                                 noModifiers);
                     }});
    steps.push_back({"moodboard-loading", [c] {
                         Editor& editor = c->editor();
                         editor.setOutlineMode(false);
                         if (MoodboardSyncer* syncer = syncerOf(editor))
                             syncer->setFetcher(std::make_shared<SelfTestBoards>(false));
                         editor.zoomToFit(Rect{{-100, 1900}, {1800, 1000}}, 1, 64);
                         insertBoard(c, MoodboardService::arena, "selftest", {800, 2300});
                     }});
    steps.push_back({"moodboard-loaded", [c] { c->setAppearance(false); }});
    steps.push_back({"moodboard-dark", [c] { c->setAppearance(true); }});
    steps.push_back(
        {"moodboard-folder", [c] {
             c->setAppearance(false);
             c->editor().zoomToFit(Rect{{-100, 3200}, {1800, 700}}, 1, 64);
             insertBoard(c, MoodboardService::folder, "/Users/selftest/Holiday photos", {800, 3500});
         }});
    steps.push_back({"moodboard-folder-loaded", [] {}});
    steps.push_back({"moodboard-filter", [c] {
                         Editor& editor = c->editor();
                         if (editor.selection().empty())
                             return;
                         const NodeID frame = editor.selection().front();
                         const std::vector<MoodboardPaletteEntry> palette =
                             moodboardPalette(editor.document(), frame);
                         MoodboardSyncer* syncer = syncerOf(editor);
                         if (palette.empty() || !syncer)
                             return;
                         MoodboardFilter filter;
                         filter.hues = {palette.front().hue};
                         filter.tone = MoodboardTone::light;
                         MoodboardCommands::setMoodboardFilter(editor, *syncer, frame, filter);
                     }});
    steps.push_back({"moodboard-filter-dark", [c] { c->setAppearance(true); }});
    steps.push_back({"moodboard-album", [c] {
                         c->setAppearance(false);
                         c->editor().zoomToFit(Rect{{-100, 4200}, {1800, 700}}, 1, 64);
                         insertBoard(c, MoodboardService::photos, "selftest-album", {800, 4500});
                     }});
    steps.push_back({"moodboard-album-loaded", [] {}});
    steps.push_back({"moodboard-album-missing", [c] {
                         Editor& editor = c->editor();
                         MoodboardSyncer* syncer = syncerOf(editor);
                         if (editor.selection().empty() || !syncer)
                             return;
                         syncer->setFetcher(std::make_shared<SelfTestBoards>(true));
                         syncer->sync(editor.selection().front());
                     }});
    steps.push_back(
        {"shader-effect", [c] {
             Editor& editor = c->editor();
             c->setAppearance(false);
             editor.setOutlineMode(false);
             NodeID frame;
             editor.perform("Shader frame", [&](Document& d) {
                 frame = d.create(NodeKind::frame, "Shader", editor.currentPage(), std::nullopt, [](Node& n) {
                     n.transform = AffineTransform::translation(6000, 0);
                     n.size = {800, 600};
                     n.fills = std::vector<Paint>{Paint::solid(RGBA::black(), 1)};
                     n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::dithering)};
                 });
             });
             editor.zoomToFit(Rect{{5950, -50}, {900, 700}}, 1, 64);
             editor.select(frame);
         }});
    // The animation must draw frame after frame, each redrawing the shader's tiles.
    struct Counts {
        int tiles = 0;
        int frames = 0;
    };
    auto before = std::make_shared<Counts>();
    steps.push_back({"shader-animation",
                     [c, before] {
                         CanvasView& canvas = c->canvas();
                         *before = {canvas.tiles().tilesRendered(), canvas.shaderAnimation().frames()};
                         canvas.shaderAnimation().allows = true;
                         canvas.shaderAnimation().update();
                     },
                     [c, before](bool lastChance) {
                         if (!c->tab)
                             return true;
                         CanvasView& view = c->canvas();
                         const int tiles = view.tiles().tilesRendered() - before->tiles;
                         const int frames = view.shaderAnimation().frames() - before->frames;
                         const bool running = frames > 2 && tiles >= frames;
                         if (!running && !lastChance)
                             return false;
                         c->print(std::string("selftest: shader animation ") + (running ? "OK" : "NOT RUNNING") +
                                  " (" + std::to_string(frames) + " frames, " + std::to_string(tiles) + " tiles)");
                         view.shaderAnimation().allows = false;
                         view.shaderAnimation().update();
                         return true;
                     }});
    steps.push_back({"briefing", [c] {
                         Editor& editor = c->editor();
                         c->setAppearance(false);
                         commands::requestFind(editor, {std::nullopt, true});
                         editor.openBriefing();
                         editor.editBriefing("Self-test brief", false, [](Briefing& b) {
                             b.goal = "Start page for a small café with its own roastery";
                             b.audience = "Neighbours, commuters in the morning";
                             b.success = "More table bookings at the weekend";
                             if (b.feel.size() == 4) {
                                 b.feel[0].value = 0.15;
                                 b.feel[1].value = 0.3;
                                 b.feel[3].value = 0.5;
                             }
                             b.musts = {"Menu near the top", "Opening hours visible"};
                             b.mustNots = {"Stock photos"};
                         });
                         editor.zoomToFit(Rect{{0, 0}, {1800, 1000}}, 1, 64);
                         insertBoard(c, MoodboardService::arena, "selftest", {600, 400});
                     }});
    steps.push_back({"briefing-loaded", [c] { c->editor().select(std::vector<NodeID>{}); }});
    steps.push_back({"briefing-dark", [c] { c->setAppearance(true); }});
}

} // namespace pelto::SelfTest
