// The canvas with its companions: the overlay rebuilt from the editor and its interaction in the
// layout pass, the rulers made and placed on first need, the comment layer following the tool, and
// the renderer switch read from settings and redrawing every tile when flipped.

#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/CanvasSession.h"
#include "app/canvas/CanvasView.h"
#include "app/canvas/CommentLayer.h"
#include "app/canvas/RendererSwitch.h"
#include "app/canvas/RulerLayout.h"
#include "app/canvas/RulerView.h"

#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "gpu/VulkanDrivers.h"
#include "interaction/Interaction.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pelto::canvashostingtest {

using namespace canvastest;

struct HostFixture : CanvasSession {
    NodeID frame;
    NodeID box;

    HostFixture() {
        Document doc;
        const NodeID page = doc.pages().front();
        frame = doc.create(NodeKind::frame, "Screen", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(100, 100);
            n.size = {300, 200};
        });
        box = addRectangle(doc, page, {{500, 100}, {40, 30}});
        open(std::move(doc), std::make_shared<RecordingRenderer>(),
             {.width = 800, .height = 600, .onScreen = false});
    }
};

TEST(CanvasHosting, TheLayoutPassRebuildsTheOverlayFromTheEditor) {
    HostFixture f;
    ASSERT_EQ(f.view->overlay().labelHits().size(), 1u);
    EXPECT_EQ(f.view->overlay().labelHits()[0].node, f.frame);
    EXPECT_TRUE(f.view->overlay().layer(OverlayLayerId::outlines).path.empty());

    f.editor->select(f.box);
    f.view->layoutNow();
    const auto& outlines = f.view->overlay().layer(OverlayLayerId::outlines).path;
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0], OverlayShape::polyline({{500, 100}, {540, 100}, {540, 130}, {500, 130}}, true));
    EXPECT_EQ(f.view->overlay().layer(OverlayLayerId::handles).path.size(), 4u) << "the interaction's box";
    ASSERT_TRUE(f.view->overlay().sizeText().has_value());
    EXPECT_EQ(f.view->overlay().sizeText()->text, "40 \u00D7 30");

    f.view->setShowDimensions(false);
    f.view->layoutNow();
    EXPECT_FALSE(f.view->overlay().sizeText().has_value());

    // Panning moves everything on the next pass.
    f.editor->setViewport({1, {100, 0}});
    f.view->layoutNow();
    EXPECT_EQ(f.view->overlay().layer(OverlayLayerId::outlines).path[0].points[0], (Point{400, 100}));
    // And the picture shows it without complaint.
    EXPECT_FALSE(f.view->grab().isNull());
}

TEST(CanvasHosting, RulersAreMadeOnFirstNeedAndPlaced) {
    HostFixture f;
    EXPECT_TRUE(f.view->rulers().empty());
    f.editor->setShowRulers(true);
    f.view->layoutNow();
    ASSERT_EQ(f.view->rulers().size(), 3u);
    EXPECT_EQ(f.view->rulers()[0]->orientation(), RulerView::Orientation::horizontal);
    EXPECT_EQ(f.view->rulers()[0]->geometry(), QRect(20, 0, 780, 20));
    EXPECT_EQ(f.view->rulers()[1]->geometry(), QRect(0, 20, 20, 580));
    EXPECT_EQ(f.view->rulers()[2]->geometry(), QRect(0, 0, 20, 20));
    // The top ruler starts 20 points into the canvas.
    EXPECT_EQ(f.view->rulers()[0]->inputs().start, 20);
    f.editor->setShowRulers(false);
    f.view->layoutNow();
    EXPECT_TRUE(f.view->rulers()[0]->isHidden());
}

TEST(CanvasHosting, TheCommentLayerFollowsTheTool) {
    HostFixture f;
    f.view->show();
    EXPECT_FALSE(f.view->commentLayer().isVisible());
    f.editor->setTool(Tool::comment);
    EXPECT_TRUE(f.view->commentLayer().isVisible());
    EXPECT_EQ(f.view->commentLayer().geometry(), f.view->rect());
    EXPECT_FALSE(f.view->commentLayer().closedBy(1));
    f.editor->setTool(Tool::move);
    EXPECT_FALSE(f.view->commentLayer().isVisible());
}

// Stand-in device lists for the registered default: a hardware device turns the GPU renderer on, a
// software one alone (or none) leaves it off.
TEST(RendererSwitching, RegisteredDefaultFollowsTheDeviceTypes) {
    using GPU::DeviceType;
    struct Case {
        const char* name;
        std::vector<DeviceType> devices;
        bool on;
    };
    const Case cases[] = {
        {"no Vulkan device", {}, false},
        {"a software device only", {DeviceType::cpu}, false},
        {"an unknown device only", {DeviceType::other}, false},
        {"a discrete GPU", {DeviceType::discrete}, true},
        {"an integrated GPU", {DeviceType::integrated}, true},
        {"a virtual machine's GPU", {DeviceType::virtualGPU}, true},
        {"a software device beside an integrated GPU", {DeviceType::cpu, DeviceType::integrated}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RendererSwitch::registeredDefault(c.devices), c.on) << c.name;
}

TEST(RendererSwitching, StoredChoiceAndOneTimeReset) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        // A choice stored before the reset flag existed is dropped once.
        QSettings s(path, QSettings::IniFormat);
        s.setValue(RendererSwitch::storedKey, true);
        EXPECT_FALSE(RendererSwitch::load(s, false));
        EXPECT_TRUE(s.value(RendererSwitch::isDefaultKey).toBool());
        EXPECT_FALSE(s.contains(RendererSwitch::storedKey));
        EXPECT_TRUE(RendererSwitch::load(s, true)) << "the registered value when none is stored";
    }
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue(RendererSwitch::storedKey, true);
        EXPECT_TRUE(RendererSwitch::load(s, false)) << "after the reset a stored choice holds";
        EXPECT_TRUE(TileCache::useGPU);
    }
    TileCache::useGPU = false;
}

// The default of a user who never chose is asked of Vulkan once for the installed drivers and kept
// under their key: a start with the answer kept loads no driver, one without draws with Cairo until
// the answer is adopted, and a stored choice always wins.
TEST(RendererSwitching, TheDevicesDefaultIsKeptForTheInstalledDrivers) {
    QTemporaryDir dir;
    QSettings s(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    s.setValue(RendererSwitch::isDefaultKey, true);
    const std::string drivers = GPU::installedVulkanDriversKey();
    int asked = 0;
    RendererSwitch::probeDevices = [&] {
        ++asked;
        return RendererSwitch::Probe{drivers, true};
    };
    QSignalSpy changed(&RendererSwitch::shared(), &RendererSwitch::rendererChanged);

    EXPECT_FALSE(RendererSwitch::load(s, std::nullopt, RendererSwitch::Devices::later)) << "Cairo meanwhile";
    EXPECT_TRUE(RendererSwitch::waitsForDevices(s));
    EXPECT_EQ(asked, 0);
    RendererSwitch::shared().adopt(s, RendererSwitch::probe());
    EXPECT_TRUE(TileCache::useGPU);
    EXPECT_EQ(changed.count(), 1) << "every canvas draws again with the default";
    EXPECT_FALSE(s.contains(RendererSwitch::storedKey)) << "the default is no choice of the user's";
    EXPECT_FALSE(RendererSwitch::waitsForDevices(s));

    TileCache::useGPU = false;
    EXPECT_TRUE(RendererSwitch::load(s, std::nullopt, RendererSwitch::Devices::later)) << "the kept answer";
    EXPECT_TRUE(RendererSwitch::load(s)) << "asked for now, the kept answer too";
    EXPECT_EQ(asked, 1);

    // Other drivers: the kept answer no longer holds, and asking for now asks and keeps.
    s.setValue(RendererSwitch::driversKey, QStringLiteral("drivers of another day"));
    EXPECT_TRUE(RendererSwitch::waitsForDevices(s));
    EXPECT_FALSE(RendererSwitch::load(s, std::nullopt, RendererSwitch::Devices::later));
    EXPECT_TRUE(RendererSwitch::load(s));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(s.value(RendererSwitch::driversKey).toString().toStdString(), drivers);

    // A stored choice holds against an adopted default.
    RendererSwitch::shared().set(s, false);
    const int announced = static_cast<int>(changed.count());
    RendererSwitch::shared().adopt(s, {drivers, true});
    EXPECT_FALSE(TileCache::useGPU);
    EXPECT_EQ(changed.count(), announced);
    EXPECT_FALSE(RendererSwitch::waitsForDevices(s));

    RendererSwitch::probeDevices = nullptr;
    TileCache::useGPU = false;
}

TEST(RendererSwitching, FlippingRedrawsEveryTileOnce) {
    HostFixture f;
    QTemporaryDir dir;
    QSettings s(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QSignalSpy changed(&RendererSwitch::shared(), &RendererSwitch::rendererChanged);
    ASSERT_TRUE(f.executor.jobs.empty());
    RendererSwitch::shared().set(s, true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(s.value(RendererSwitch::storedKey).toBool());
    f.view->layoutNow();
    EXPECT_FALSE(f.executor.jobs.empty()) << "the visible tiles are drawn again";
    RendererSwitch::shared().set(s, true);
    EXPECT_EQ(changed.count(), 1) << "no change, no announcement";
    RendererSwitch::shared().set(s, false);
    EXPECT_EQ(changed.count(), 2);
    f.executor.drain();
    TileCache::useGPU = false;
}

} // namespace pelto::canvashostingtest
