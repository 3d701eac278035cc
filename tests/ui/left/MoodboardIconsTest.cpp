// Moodboard pictures in the layer list: own art for local sources, favicons decoded once per fetched
// file and only by the image codec within its limits, and the row drawing the picture.

#include "LeftFixture.h"

#include "core/model/MoodboardSource.h"
#include "editor/EditorHooks.h"
#include "ui/left/LayerListView.h"
#include "ui/left/LayerTreeModel.h"
#include "ui/left/MoodboardIcons.h"
#include "ui/foundation/DSColor.h"

#include <QBuffer>

namespace pelto::test {
namespace {

/// A moodboard host that hands out whatever favicon bytes the test sets.
struct FakeMoodboards final : EditorMoodboards {
    std::optional<std::vector<std::uint8_t>> favicon;
    bool searching() const override { return false; }
    void stepApplied(const std::vector<NodeID>&) override {}
    std::optional<std::vector<std::uint8_t>> icon(MoodboardService service) const override {
        return isWeb(service) ? favicon : std::nullopt;
    }
};

std::vector<std::uint8_t> png(QColor colour, int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray bytes = buffer.data();
    return {bytes.begin(), bytes.end()};
}

TEST(MoodboardIconsTest, LocalArtAndFavicons) {
    MoodboardIcons icons;
    FakeMoodboards host;
    for (const MoodboardService local : {MoodboardService::folder, MoodboardService::photos}) {
        const auto image = icons.image(local, nullptr, 2);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(32, 32));
    }
    EXPECT_FALSE(icons.image(MoodboardService::arena, nullptr, 1)) << "no host";
    EXPECT_FALSE(icons.image(MoodboardService::arena, &host, 1)) << "not fetched yet";

    host.favicon = png(Qt::red, 32);
    const auto red = icons.image(MoodboardService::arena, &host, 1);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->pixelColor(4, 4), QColor(Qt::red));
    (void)icons.image(MoodboardService::arena, &host, 1);
    EXPECT_EQ(icons.decodes(), 1) << "the same file decodes once";

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> huge = png(Qt::blue, 8);
    huge.resize(MoodboardIcons::maxFaviconBytes + 1, 0);
    const Case refused[] = {
        {"not an image", {'<', 'h', 't', 'm', 'l', '>'}},
        {"too many bytes", huge},
    };
    for (const Case& c : refused) {
        host.favicon = c.bytes;
        EXPECT_FALSE(icons.image(MoodboardService::pinterest, &host, 1)) << c.what;
    }
    host.favicon = png(Qt::green, 512);
    const auto big = icons.image(MoodboardService::pinterest, &host, 1);
    ASSERT_TRUE(big);
    EXPECT_LE(std::max(big->width(), big->height()), MoodboardIcons::faviconPixels);
}

TEST(MoodboardIconsTest, AMoodboardFrameShowsItsPicture) {
    LeftFixture f;
    const NodeID board = f.add(NodeKind::frame, f.page, "Board", [](Node& n) {
        MoodboardSource source;
        source.link.service = MoodboardService::folder;
        n.moodboard = Cow<MoodboardSource>(source);
    });
    f.start();
    LayerTreeModel model(f.editor());
    ASSERT_EQ(model.rows().size(), 1u);
    EXPECT_EQ(model.rows()[0].moodboard, MoodboardService::folder);
    LayersList list(model);
    list.resize(240, 100);
    list.show();
    turn();
    QImage image(240, 100, QImage::Format_ARGB32_Premultiplied);
    list.list().render(&image);
    // The folder art is blue where the frame's hashtag would be drawn in the accent colour only as
    // thin strokes: the square's middle is filled.
    const QColor middle = image.pixelColor(40, 17);
    EXPECT_GT(middle.blue(), 200);
    EXPECT_LT(middle.red(), 160);
    (void)board;
}

/// Counts the paint events a widget receives.
struct PaintCounter final : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST(MoodboardIconsTest, TheListRedrawsWhenAFaviconArrives) {
    LeftFixture f;
    f.add(NodeKind::frame, f.page, "Board", [](Node& n) {
        MoodboardSource source;
        source.link.service = MoodboardService::arena;
        n.moodboard = Cow<MoodboardSource>(source);
    });
    Editor& editor = f.start();
    FakeMoodboards host;
    editor.setMoodboards(&host);
    LayerTreeModel model(editor);
    LayersList list(model);
    list.resize(240, 100);
    list.show();
    turn();
    PaintCounter counter;
    list.list().installEventFilter(&counter);
    // Overlay changes without a new favicon draw nothing again.
    Q_EMIT editor.overlayChanged();
    turn();
    const int before = counter.paints;
    // The host announces the favicon the way the syncer does: an overlay change.
    host.favicon = png(Qt::red, 32);
    Q_EMIT editor.overlayChanged();
    turn();
    EXPECT_GT(counter.paints, before);
    QImage image(240, 100, QImage::Format_ARGB32_Premultiplied);
    list.list().render(&image);
    EXPECT_EQ(image.pixelColor(40, 16), QColor(Qt::red));
    // The favicon sits on a plate outlined in the light appearance, as on the canvas.
    EXPECT_EQ(image.pixelColor(40, 8), DS::Color::border.resolve(Appearance::light));
    list.list().removeEventFilter(&counter);
    editor.setMoodboards(nullptr);
}

} // namespace
} // namespace pelto::test
