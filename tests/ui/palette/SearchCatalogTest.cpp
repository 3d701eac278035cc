// The search catalogue of one document: page titles and the current page, component groups, the
// moodboard walk through groups, sections and instances (not booleans, not nested boards), and the
// order of the five runs; running a page or a component acts on the editor.

#include "ui/palette/SearchCatalog.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace pelto::test {
namespace {

struct CatalogFixture {
    Document doc;
    NodeID page1 = doc.pages().front();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    NodeID add(NodeKind kind, NodeID parent, std::string name, const std::function<void(Node&)>& body = {}) {
        return doc.create(kind, std::move(name), parent, std::nullopt, [&](Node& n) {
            n.size = Size{40, 40};
            if (body)
                body(n);
        });
    }
    static void board(Node& n) {
        n.moodboard =
            MoodboardSource(MoodboardLink(MoodboardService::pinterest, "b"), "Board title", {}, 0, {});
    }
    static std::function<void(Node&)> picture(std::optional<std::string> hash, bool solidFirst = false) {
        return [hash, solidFirst](Node& n) {
            std::vector<Paint> fills;
            if (solidFirst)
                fills.push_back(Paint::solid(RGBA::white(), 1));
            Paint image = Paint::image(hash.value_or("x"), ImageScaleMode::fill);
            if (!hash)
                image.imageHash = std::nullopt;
            fills.push_back(image);
            fills.push_back(Paint::image("later", ImageScaleMode::fill));
            n.fills = fills;
        };
    }
};

TEST(SearchCatalogTest, RunsInOrder) {
    CatalogFixture f;
    const NodeID page2 = f.doc.addPage("");
    const NodeID section = f.add(NodeKind::section, f.page1, "Section");
    const NodeID group = f.add(NodeKind::group, section, "Group");
    const NodeID moodA = f.add(NodeKind::frame, group, "", CatalogFixture::board);
    f.add(NodeKind::rectangle, moodA, "Sky", CatalogFixture::picture("h1"));
    f.add(NodeKind::rectangle, moodA, "No hash first", CatalogFixture::picture(std::nullopt));
    f.add(NodeKind::rectangle, moodA, "Solid then image", CatalogFixture::picture("h2", true));
    const NodeID nested = f.add(NodeKind::frame, moodA, "Inner board", CatalogFixture::board);
    f.add(NodeKind::rectangle, nested, "Deep", CatalogFixture::picture("h3"));
    const NodeID boolean = f.add(NodeKind::booleanOperation, page2, "Bool");
    const NodeID hidden = f.add(NodeKind::frame, boolean, "Hidden board", CatalogFixture::board);
    f.add(NodeKind::rectangle, hidden, "Never", CatalogFixture::picture("h4"));
    const NodeID component = f.add(NodeKind::component, page2, "Card");
    f.add(NodeKind::component, page2, "Icons/Arrow");
    (void)f.doc.takeChanges();
    Editor editor(f.doc, f.clock);

    SearchItem action;
    action.id = "action-0";
    action.tab = SearchTab::actions;
    action.title = "Undo";
    SearchItem setting;
    setting.id = "pref-x";
    setting.tab = SearchTab::pages; // appended unchanged, whatever its tab
    const std::vector<SearchItem> items = SearchCatalog::items(editor, {action}, {setting});

    std::vector<std::string> lines;
    for (const SearchItem& item : items)
        lines.push_back(item.id.substr(0, item.id.find('-')) + "|" + item.group + "|" + item.title + "|" +
                        item.detail);
    const std::vector<std::string> expected{
        "page|Pages|Page 1|Current",
        "page|Pages|Page 2|",
        "asset|Icons|Arrow|Insert", // the assets snapshot's order: the page's layers top first
        "asset|Components|Card|Insert",
        "mb|Board title|Sky|Pinterest",
        "mb|Board title|Solid then image|Pinterest",
        "action||Undo|",
        "pref|||",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(items[0].id, "page-" + std::to_string(f.page1.raw));
    for (const SearchItem& item : items)
        EXPECT_NE(item.tab, SearchTab::all);

    items[1].run();
    EXPECT_EQ(editor.currentPage(), page2);
    const std::size_t before = editor.undoStack().size();
    items[3].run();
    EXPECT_EQ(editor.undoStack().size(), before + 1);
    EXPECT_EQ(editor.undoName().value_or(""), "Insert instance");
    ASSERT_EQ(editor.selection().size(), 1u);
    EXPECT_EQ(editor.document().find(editor.selection()[0])->sourceID, std::optional<NodeID>(component));
}

TEST(SearchCatalogTest, ThumbnailScale) {
    struct Case {
        double width, height, scale;
    };
    const Case cases[] = {{32, 16, 2}, {200, 100, 0.32}, {1, 1, 2}, {0, 0, 2}, {64, 8, 1}, {16000, 4, 0.004}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SearchCatalog::thumbnailScale(c.width, c.height), c.scale)
            << c.width << "x" << c.height;
}

// A small component whose content reaches far out: the thumbnail is scaled from what the exporter
// draws, so it stays within 64 pixels instead of growing with the content.
TEST(SearchCatalogTest, ThumbnailOfFarReachingComponentStaysSmall) {
    CatalogFixture f;
    const NodeID component = f.add(NodeKind::component, f.page1, "Wide", [](Node& n) {
        n.size = Size{10, 10};
        n.clipsContent = false;
    });
    f.add(NodeKind::rectangle, component, "Bar", [](Node& n) {
        n.size = Size{20000, 10};
        n.fills = std::vector<Paint>{Paint::solid(RGBA::white(), 1)};
    });
    (void)f.doc.takeChanges();
    Editor editor(f.doc, f.clock);
    const std::vector<SearchItem> items = SearchCatalog::items(editor, {}, {});
    const auto asset = std::find_if(items.begin(), items.end(),
                                    [](const SearchItem& i) { return i.tab == SearchTab::assets; });
    ASSERT_NE(asset, items.end());
    ASSERT_TRUE(asset->image);
    const std::optional<QImage> image = asset->image();
    ASSERT_TRUE(image.has_value());
    EXPECT_LE(std::max(image->width(), image->height()), 64);
}

// A 40-point component with a child 12,000 points away: the thumbnail shows the component itself.
TEST(SearchCatalogTest, ThumbnailOfAComponentWithAFarChildShowsTheComponent) {
    CatalogFixture f;
    const NodeID component = f.add(NodeKind::component, f.page1, "Card", [](Node& n) {
        n.size = Size{40, 40};
        n.clipsContent = false;
        n.fills = std::vector<Paint>{Paint::solid(RGBA{0, 0, 1, 1}, 1)};
    });
    f.add(NodeKind::rectangle, component, "Far", [](Node& n) {
        n.transform = AffineTransform::translation(12000, 0);
        n.size = Size{40, 40};
        n.fills = std::vector<Paint>{Paint::solid(RGBA{1, 0, 0, 1}, 1)};
    });
    (void)f.doc.takeChanges();
    Editor editor(f.doc, f.clock);
    const std::vector<SearchItem> items = SearchCatalog::items(editor, {}, {});
    const auto asset = std::find_if(items.begin(), items.end(),
                                    [](const SearchItem& i) { return i.tab == SearchTab::assets; });
    ASSERT_NE(asset, items.end());
    ASSERT_TRUE(asset->image);
    const std::optional<QImage> image = asset->image();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(64, 64));
    const QColor centre = image->pixelColor(32, 32);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_EQ(centre.blue(), 255);
}

} // namespace
} // namespace pelto::test

namespace pelto::test {
namespace {

TEST(SearchCatalogTest, AMoodboardRowShowsItsPicture) {
    CatalogFixture f;
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "PNG"));
    const std::string hash = f.doc.addImage(std::vector<std::uint8_t>(png.begin(), png.end()))->hash();
    const NodeID board = f.add(NodeKind::frame, f.page1, "Board", CatalogFixture::board);
    f.add(NodeKind::rectangle, board, "Red", CatalogFixture::picture(hash));
    (void)f.doc.takeChanges();
    Editor editor(f.doc, f.clock);
    const std::vector<SearchItem> items = SearchCatalog::items(editor, {}, {});
    const auto row = std::find_if(items.begin(), items.end(),
                                  [](const SearchItem& item) { return item.tab == SearchTab::moodboards; });
    ASSERT_NE(row, items.end());
    ASSERT_TRUE(row->image) << "the row has a picture to draw";
    const std::optional<QImage> thumb = row->image();
    ASSERT_TRUE(thumb.has_value());
    EXPECT_EQ(thumb->pixelColor(thumb->width() / 2, thumb->height() / 2), QColor(Qt::red));
}

} // namespace
} // namespace pelto::test
