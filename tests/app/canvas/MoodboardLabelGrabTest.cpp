// The labels of moodboard frames as the canvas widget shows them, grabbed at device ratio 1 and 2:
// the web service's favicon at the label's start (on its outlined plate), a folder board's own art, the status after the name, and the text moved right
// to make room for the icon. Pictures land in the canvas pictures folder for a person to look at.

#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/CanvasTestSupport.h"
#include "app/canvas/CanvasView.h"

#include "core/model/MoodboardSource.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "editor/EditorHooks.h"
#include "interaction/Interaction.h"
#include "render/image/ImageCodec.h"
#include "ui/controls/InlineTextFields.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace pelto::moodboardlabeltest {

using namespace canvastest;

namespace {

struct Moodboards final : EditorMoodboards {
    std::map<NodeID, MoodboardStatus> statuses;
    std::vector<std::uint8_t> favicon;
    bool searching() const override { return false; }
    void stepApplied(const std::vector<NodeID>&) override {}
    std::optional<MoodboardStatus> status(NodeID frame) const override {
        const auto it = statuses.find(frame);
        return it == statuses.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::vector<std::uint8_t>> icon(MoodboardService service) const override {
        return isWeb(service) && !favicon.empty() ? std::optional(favicon) : std::nullopt;
    }
};

std::vector<std::uint8_t> greenSquare() {
    auto bitmap = Bitmap::create(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            bitmap->row32(y)[x] = 0xFF10C020;
    return *ImageCodec::encodePNG(*bitmap);
}

bool greenish(QRgb p) {
    return qGreen(p) > 150 && qRed(p) < 80 && qBlue(p) < 80;
}

/// Pixels of the rectangle (in points) that differ from the canvas background.
int inked(const QImage& image, QRectF points, QRgb background) {
    const double s = image.devicePixelRatio();
    int count = 0;
    for (int y = int(points.top() * s); y < int(points.bottom() * s); ++y)
        for (int x = int(points.left() * s); x < int(points.right() * s); ++x)
            count += image.pixel(x, y) != background ? 1 : 0;
    return count;
}

} // namespace

TEST(MoodboardLabelGrab, FaviconAndStatusAtRatioOneAndTwo) {
    QDir().mkpath(QStringLiteral(PELTO_CANVAS_PICTURES));
    for (const double ratio : {1.0, 2.0}) {
        auto clock = std::make_shared<FakeClock>();
        Document doc;
        const NodeID page = doc.pages().front();
        const NodeID web = doc.create(NodeKind::frame, "Walls", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(40, 60);
            n.size = {360, 80};
            MoodboardSource source;
            source.link = MoodboardLink(MoodboardService::arena, "walls");
            n.moodboard = source;
        });
        doc.create(NodeKind::frame, "Desk", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(40, 200);
            n.size = {360, 80};
            MoodboardSource source;
            source.link = MoodboardLink::folder("/nowhere", std::nullopt);
            n.moodboard = source;
        });
        Editor editor(std::move(doc), clock);
        Moodboards moodboards;
        moodboards.favicon = greenSquare();
        moodboards.statuses[web] = MoodboardStatus{6, 14, std::nullopt};
        editor.setMoodboards(&moodboards);
        editor.setViewport({1, {0, 0}});
        CanvasView view(editor, makeSceneTileRenderer(nullptr), threadExecutor());
        view.resize(480, 320);
        view.setBackingScale(ratio);
        view.layoutNow();
        drain(view.tiles());
        Q_EMIT editor.overlayChanged();
        view.layoutNow();

        const std::string where = "ratio " + std::to_string(ratio);
        ASSERT_EQ(view.overlay().labels().size(), 2u) << where;
        EXPECT_EQ(view.overlay().labels()[0].text, "Walls  \u00B7  Loading 6 of 14") << where;
        EXPECT_EQ(view.overlay().labels()[1].text, "Desk") << where;
        ASSERT_EQ(view.overlay().labelIcons().size(), 2u) << where << ": a favicon and the folder's art";
        const Rect icon = view.overlay().labelIcons()[0].frame;
        const Rect folderIcon = view.overlay().labelIcons()[1].frame;

        QImage shown(int(std::lround(480 * ratio)), int(std::lround(320 * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(ratio);
        view.render(&shown);
        shown.save(QStringLiteral(PELTO_CANVAS_PICTURES "/moodboard-labels-%1x.png").arg(ratio));

        const QRgb background = shown.pixel(int(470 * ratio), int(310 * ratio));
        const QPointF centre(icon.midX(), icon.midY());
        EXPECT_TRUE(greenish(shown.pixel(int(centre.x() * ratio), int(centre.y() * ratio)))) << where;
        // The name and its status are drawn right of the icon, the folder board's name from its edge.
        const OverlayText& label = view.overlay().labels()[0];
        EXPECT_GE(label.frame.minX(), icon.maxX()) << where;
        EXPECT_GT(
            inked(shown,
                  QRectF(label.frame.minX(), label.frame.minY(), label.frame.width(), label.frame.height()),
                  background),
            40 * ratio * ratio)
            << where;
        EXPECT_EQ(view.overlay().labels()[1].frame.minX(), 60) << where;
        EXPECT_EQ(shown.pixel(int(folderIcon.midX() * ratio), int(folderIcon.midY() * ratio)), qRgb(0x6C, 0xB4, 0xF2))
            << where << ": the folder's art";
        // In the light appearance the favicon's plate has its outline along the top edge.
        EXPECT_EQ(shown.pixel(int(icon.midX() * ratio), int(std::lround(icon.minY() * ratio))), qRgb(0xEB, 0xEB, 0xEB))
            << where;
        // The frames' tiles sit under their labels at either ratio: white inside, the canvas outside.
        EXPECT_EQ(shown.pixel(int(50 * ratio), int(70 * ratio)), qRgb(255, 255, 255)) << where;
        EXPECT_EQ(shown.pixel(int(30 * ratio), int(70 * ratio)), background) << where;
        EXPECT_EQ(shown.pixel(int(410 * ratio), int(250 * ratio)), background) << where;
    }
}

// A double click on a board's name opens the rename field with its text where the name was drawn:
// after the favicon or the folder's art, and from the label's edge for a web board whose favicon has
// not come (the overlay gives it no indent then).
TEST(MoodboardLabelGrab, TheRenameFieldOpensOverTheDrawnName) {
    auto clock = std::make_shared<FakeClock>();
    Document doc;
    const NodeID page = doc.pages().front();
    const auto board = [&](const char* name, double y, MoodboardLink link) {
        return doc.create(NodeKind::frame, name, page, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(40, y);
            n.size = {360, 60};
            MoodboardSource source;
            source.link = std::move(link);
            n.moodboard = source;
        });
    };
    const NodeID withIcon = board("Walls", 60, MoodboardLink(MoodboardService::arena, "walls"));
    const NodeID withoutIcon = board("Pins", 160, MoodboardLink(MoodboardService::pinterest, "pins"));
    const NodeID folder = board("Desk", 260, MoodboardLink::folder("/nowhere", std::nullopt));
    Editor editor(std::move(doc), clock);
    Interaction interaction(editor);
    Moodboards moodboards;
    moodboards.favicon = greenSquare();
    struct OnlyArena final : EditorMoodboards {
        Moodboards& inner;
        explicit OnlyArena(Moodboards& m) : inner(m) {}
        bool searching() const override { return false; }
        void stepApplied(const std::vector<NodeID>&) override {}
        std::optional<MoodboardStatus> status(NodeID) const override { return std::nullopt; }
        std::optional<std::vector<std::uint8_t>> icon(MoodboardService service) const override {
            return service == MoodboardService::arena ? inner.icon(service) : std::nullopt;
        }
    } arenaOnly(moodboards);
    editor.setMoodboards(&arenaOnly);
    editor.setViewport({1, {0, 0}});
    const NodeID ids[] = {withIcon, withoutIcon, folder};
    std::vector<double> textStarts;
    for (std::size_t i = 0; i < 3; ++i) {
        // A view of its own for each board: one double click, as a person makes it.
        CanvasView view(editor, makeSceneTileRenderer(nullptr), threadExecutor());
        view.resize(480, 360);
        view.show();
        view.layoutNow();
        drain(view.tiles());
        Q_EMIT editor.overlayChanged();
        view.layoutNow();
        const std::vector<OverlayText>& labels = view.overlay().labels();
        ASSERT_EQ(labels.size(), 3u);
        ASSERT_EQ(view.overlay().labelIcons().size(), 2u) << "the favicon that came and the folder's art";
        SCOPED_TRACE(labels[i].text);
        const Rect drawn = labels[i].frame;
        textStarts.push_back(drawn.minX());
        QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier,
                           QPoint(int(drawn.minX() + 4), int(drawn.midY())));
        InlineEditTextField* field = view.renameField();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdString(), editor.document().node(ids[i])->name);
        EXPECT_NEAR(field->x() + field->textTopLeft().x(), drawn.minX(), 1)
            << "the field's text starts where the name was drawn";
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(view.renameField(), nullptr);
    }
    EXPECT_GT(textStarts[0], textStarts[1]) << "only a board with a picture is indented";
}

} // namespace pelto::moodboardlabeltest
