// The component thumbnail store: its scale rule over the component's size, and the render cycle against a
// real editor: first request, fresh picture, stale picture after an edit, one render at a time.

#include "ui/thumbnails/ThumbnailStore.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

TEST(ThumbnailStoreTest, ScaleTable) {
    struct Case {
        Size area;
        double scale;
    };
    const Case cases[] = {
        {{1, 0.5}, 8},       {{0.2, 0.2}, 8},
        {{0, 0}, 8},         {{100, 50}, 3.2},
        {{40, 10}, 8},       {{50, 400}, 0.8},
        {{20000, 10}, 0.05}, {{10040, 40}, 0.05},
        {{4000, 40}, 0.08},  {{100000, 1}, 2048.0 / 100000},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ThumbnailStore::scale(c.area), c.scale, 1e-12) << c.area.width << "×" << c.area.height;
    }
}

struct StoreFixture {
    Document doc;
    NodeID page = doc.pages().front();
    NodeID small, wide, far;
    std::unique_ptr<Editor> editor;
    ThumbnailStore store;
    int changes = 0;

    StoreFixture() {
        const auto make = [&](NodeKind kind, NodeID parent, Rect frame) {
            return doc.create(kind, std::nullopt, parent, std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(frame.origin.x, frame.origin.y);
                n.size = frame.size;
                n.fills.write() = {Paint::solid(RGBA{0.2, 0.4, 0.8, 1}, 1)};
            });
        };
        small = make(NodeKind::component, page, {{0, 0}, {100, 50}});
        wide = make(NodeKind::component, page, {{0, 200}, {1, 0.5}});
        far = make(NodeKind::component, page, {{0, 400}, {40, 40}});
        doc.mutate(far, [](Node& n) { n.clipsContent = false; });
        make(NodeKind::rectangle, far, {{10000, 0}, {40, 40}});
        (void)doc.takeChanges();
        editor = std::make_unique<Editor>(doc, std::make_shared<FakeClock>());
        QObject::connect(&store, &ThumbnailStore::changed, [this] { ++changes; });
    }
    /// Lets every queued render finish and its answer arrive.
    void settle() {
        store.waitUntilIdle();
        QCoreApplication::processEvents();
    }
};

TEST(ThumbnailStoreTest, FirstRequestQueuesThenAnswersWithoutRenderingAgain) {
    StoreFixture f;
    EXPECT_FALSE(f.store.image(f.small, *f.editor));
    EXPECT_EQ(f.store.pendingCount(), 1u);
    f.settle();
    EXPECT_EQ(f.changes, 1);
    const auto image = f.store.image(f.small, *f.editor);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(320, 160));
    EXPECT_EQ(f.store.renderCount(), 1u) << "an unchanged document renders nothing more";
    EXPECT_EQ(f.store.pendingCount(), 0u);
}

TEST(ThumbnailStoreTest, AnEditMakesPicturesStaleOneRenderAtATime) {
    StoreFixture f;
    (void)f.store.image(f.small, *f.editor);
    f.settle();
    f.editor->update("Resize", std::vector<NodeID>{f.small}, [](Node& n) { n.size = Size{200, 50}; });
    for (int i = 0; i < 10; ++i) {
        const auto stale = f.store.image(f.small, *f.editor);
        ASSERT_TRUE(stale) << "the old picture stays visible";
        EXPECT_EQ(stale->size(), QSize(320, 160));
    }
    EXPECT_EQ(f.store.renderCount(), 2u) << "ten requests queue one render";
    f.settle();
    EXPECT_EQ(f.store.image(f.small, *f.editor)->size(), QSize(320, 80));
}

TEST(ThumbnailStoreTest, SizesFollowTheComponentsOwnRectangle) {
    StoreFixture f;
    (void)f.store.image(f.wide, *f.editor);
    (void)f.store.image(f.far, *f.editor);
    f.settle();
    EXPECT_EQ(f.store.image(f.wide, *f.editor)->size(), QSize(8, 4));
    // A 40-point component with a child 10,000 points away: its picture is its own 40 points at 8
    // pixels a point, filled with its colour, not a blank strip of everything drawn at 0.05.
    const auto far = f.store.image(f.far, *f.editor);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->size(), QSize(320, 320));
    const QColor centre = far->pixelColor(160, 160);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_NEAR(centre.blueF(), 0.8, 0.02);
    // The far child is not part of the document the editor holds as a clipped one.
    EXPECT_FALSE(f.editor->document().find(f.far)->clipsContent);
}

TEST(ThumbnailStoreTest, MissingComponentsAreStampedAndStoresAreIndependent) {
    StoreFixture f;
    const NodeID missing{0xDEADBEEF};
    EXPECT_FALSE(f.store.image(missing, *f.editor));
    f.settle();
    EXPECT_FALSE(f.store.image(missing, *f.editor));
    EXPECT_EQ(f.store.renderCount(), 1u) << "a failed render is not tried again at the same revision";
    ThumbnailStore other;
    (void)f.store.image(f.small, *f.editor);
    f.settle();
    EXPECT_FALSE(other.image(f.small, *f.editor)) << "the other store has rendered nothing";
    other.waitUntilIdle();
}

TEST(ThumbnailStoreTest, GoingAwayWithRendersQueuedIsQuiet) {
    StoreFixture f;
    auto store = std::make_unique<ThumbnailStore>();
    int changes = 0;
    QObject::connect(store.get(), &ThumbnailStore::changed, [&] { ++changes; });
    for (const NodeID id : {f.small, f.wide, f.far}) {
        (void)store->image(id, *f.editor);
    }
    store.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace pelto::test
