// The document tab's layer commands: export file names and scales, exporting into a folder, copying
// one layer as PNG or SVG, placing image files, and the batch rename sheet.

#include "WindowTestSupport.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/ExportFiles.h"
#include "app/windows/RenameSheet.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowAlert.h"
#include "commands/Renaming.h"
#include "commands/svg/InsertSVG.h"
#include "editor/Editor.h"
#include "ui/controls/DarkMenu.h"
#include "ui/toolbar/ImageFiles.h"
#include "ui/toolbar/ToolbarView.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sys/stat.h>

namespace pelto {
namespace {

// ---- Names and scales

struct NameCase {
    std::string layer;
    std::string suffix;
    std::string extension;
    std::string expected;
};

TEST(ExportNames, OneRunNeverGivesTwoFilesOneName) {
    const std::string longName(300, 'a');
    std::string accented;
    for (int i = 0; i < 200; ++i)
        accented += "\u00e9"; // two bytes each
    // One run, in order: each name is free given the ones before it.
    const std::vector<NameCase> cases = {
        {"Icons/Close", "-large", "png", "Icons-Close-large.png"},
        {"Icons/Close", "", "svg", "Icons-Close.svg"},
        {"Logo", "", "png", "Logo.png"},
        {"Logo", "", "png", "Logo 2.png"},
        {"Logo", "", "svg", "Logo.svg"},
        {"logo", "", "png", "logo 3.png"},
        {"Logo 2", "", "png", "Logo 2 2.png"},
        {"", "", "png", "Untitled.png"},
        {"\x01\t\n", "", "png", "Untitled 2.png"},
        {"", "@2x", "png", "Untitled@2x.png"},
        {"Ta\tb\rle\x7f", "", "pdf", "Table.pdf"},
        {"A\xC2\x85"
         "B\xC2\x9F",
         "", "jpg", "AB.jpg"},
        {"Caf\u00e9 \u2192 Menu", "", "webp", "Caf\u00e9 \u2192 Menu.webp"},
        {"Card", "/../../escape", "png", "Card-..-..-escape.png"},
        {longName, "", "png", std::string(251, 'a') + ".png"},
        {longName, "", "png", std::string(249, 'a') + " 2.png"},
        {accented, "", "png", accented.substr(0, 250) + ".png"},
        // A leading dot would hide the file.
        {"..", "", "png", "Untitled 3.png"},
        {".hidden", "", "svg", "hidden.svg"},
    };
    ExportFiles::RunNames names;
    for (const NameCase& c : cases) {
        const std::string name = names.take(c.layer, c.suffix, c.extension);
        EXPECT_EQ(name, c.expected) << "layer " << c.layer << c.suffix;
        EXPECT_LE(name.size(), ExportFiles::maxNameBytes);
        EXPECT_TRUE(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUtf8().toStdString() ==
            name)
            << "whole characters only";
    }
}

TEST(ExportNames, ScaleFollowsTheConstraint) {
    struct Case {
        ExportConstraint constraint;
        double value;
        Size size;
        double scale;
    };
    const Case cases[] = {
        {ExportConstraint::scale, 2, {256, 100}, 2},
        {ExportConstraint::width, 512, {256, 100}, 2},
        {ExportConstraint::width, 512, {0, 100}, 512},
        {ExportConstraint::height, 50, {10, 100}, 0.5},
        {ExportConstraint::height, 30, {10, 0}, 30},
        {ExportConstraint::scale, 0.001, {10, 10}, 0.01},
        {ExportConstraint::scale, std::nan(""), {10, 10}, 0.01},
    };
    for (const Case& c : cases) {
        ExportSetting setting;
        setting.format = ExportFormat::jpg;
        setting.constraint = c.constraint;
        setting.value = c.value;
        EXPECT_DOUBLE_EQ(ExportFiles::scale(setting, c.size), c.scale) << c.value;
    }
}

// ---- The tab's commands

std::filesystem::path pathOf(const QTemporaryDir& dir) {
    return std::filesystem::path(dir.path().toStdString());
}

QImage imageFile(const std::filesystem::path& path) {
    return QImage(QString::fromStdString(path.string()));
}

struct CommandsFixture : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<windowtest::NullRenderer> renderer = std::make_shared<windowtest::NullRenderer>();
    windowtest::DroppingExecutor executor;
    QTemporaryDir folder;
    std::vector<std::filesystem::path> revealed;

    static NodeID addBox(Document& document, const std::string& name, Size size,
                         std::vector<ExportSetting> settings = {}) {
        return document.create(NodeKind::rectangle, name, document.pages().front(), std::nullopt,
                               [&](Node& n) {
                                   n.size = size;
                                   Paint fill;
                                   fill.color = {1, 0, 0, 1};
                                   n.fills = std::vector<Paint>{fill};
                                   n.exportSettings = std::move(settings);
                               });
    }

    std::unique_ptr<EditorWindowController> make(Document document) {
        auto tab = std::make_unique<EditorWindowController>(
            std::make_unique<Editor>(std::move(document), clock), renderer, executor, clock);
        tab->rootWidget()->resize(1200, 800);
        tab->rootWidget()->show();
        tab->chooseExportFolder = [this] { return pathOf(folder); };
        tab->revealFolder = [this](const std::filesystem::path& shown) { revealed.push_back(shown); };
        return tab;
    }
};

TEST_F(CommandsFixture, ExportWritesEverySettingUnderUniqueNames) {
    Document document;
    ExportSetting large;
    large.value = 2;
    large.suffix = "-large";
    ExportSetting svg;
    svg.format = ExportFormat::svg;
    ExportSetting wide;
    wide.constraint = ExportConstraint::width;
    wide.value = 64;
    const NodeID icon = addBox(document, "Icons/Close", {16, 8}, {large, svg});
    const NodeID first = addBox(document, "Logo", {10, 10}, {wide});
    addBox(document, "Logo", {20, 20});
    auto tab = make(std::move(document));

    // Nothing selected: the page's layers, in order.
    const std::vector<std::filesystem::path> written = tab->exportSelection();
    const std::filesystem::path out = pathOf(folder);
    EXPECT_EQ(written,
              (std::vector<std::filesystem::path>{out / "Icons-Close-large.png", out / "Icons-Close.svg",
                                                  out / "Logo.png", out / "Logo 2.png"}));
    EXPECT_EQ(imageFile(out / "Icons-Close-large.png").size(), QSize(32, 16));
    EXPECT_EQ(imageFile(out / "Logo.png").size(), QSize(64, 64)) << "64 wide for a 10-wide layer";
    EXPECT_EQ(imageFile(out / "Logo 2.png").size(), QSize(20, 20)) << "the second Logo kept its own file";
    std::ifstream svgFile(out / "Icons-Close.svg");
    const std::string svgText((std::istreambuf_iterator<char>(svgFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(svgText.find("<svg"), std::string::npos);
    EXPECT_EQ(revealed, std::vector<std::filesystem::path>{out});

    // A selection exports only its top-level layers; a cancelled folder writes nothing.
    tab->editor().select(std::vector<NodeID>{first});
    EXPECT_EQ(tab->exportSelection(), std::vector<std::filesystem::path>{out / "Logo.png"});
    tab->chooseExportFolder = [] { return std::nullopt; };
    tab->editor().select(icon);
    EXPECT_TRUE(tab->exportSelection().empty());
    EXPECT_EQ(revealed.size(), 2u);
}

TEST_F(CommandsFixture, VectorFilesTakeNoScaleMarkAndNoFileIsHidden) {
    Document document;
    ExportSetting twice;
    twice.value = 2;
    twice.suffix = "@2x";
    ExportSetting svg = twice;
    svg.format = ExportFormat::svg;
    ExportSetting pdf = twice;
    pdf.format = ExportFormat::pdf;
    pdf.suffix = "@3x";
    addBox(document, "Icon", {24, 24}, {twice, svg, pdf});
    addBox(document, "..", {4, 4});
    auto tab = make(std::move(document));
    const std::filesystem::path out = pathOf(folder);
    EXPECT_EQ(tab->exportSelection(),
              (std::vector<std::filesystem::path>{out / "Icon@2x.png", out / "Icon.svg", out / "Icon.pdf",
                                                  out / "Untitled.png"}));
}

TEST_F(CommandsFixture, CopyAsPNGAndSVGTakeTheLastSelectedLayer) {
    Document document;
    const NodeID a = addBox(document, "A", {10, 10});
    const NodeID b = addBox(document, "B", {30, 20});
    const NodeID c = addBox(document, "C", {5, 5});
    auto tab = make(std::move(document));
    QClipboard* clipboard = QGuiApplication::clipboard();

    clipboard->setText(QStringLiteral("before"));
    tab->copyAsPNG();
    tab->copyAsSVG();
    EXPECT_EQ(clipboard->text(), QStringLiteral("before")) << "nothing selected copies nothing";
    EXPECT_TRUE(tab->toast().text().isEmpty());

    tab->editor().select(std::vector<NodeID>{c, b, a});
    tab->editor().select(std::vector<NodeID>{a, c, b});
    tab->copyAsPNG();
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    EXPECT_EQ(QImage::fromData(data->data(QStringLiteral("image/png")), "PNG").size(), QSize(60, 40))
        << "the last in selection order, at scale 2";
    EXPECT_EQ(tab->toast().text(), QStringLiteral("Copied as PNG"));

    tab->copyAsSVG();
    EXPECT_TRUE(clipboard->text().contains(QStringLiteral("<svg")));
    EXPECT_EQ(tab->toast().text(), QStringLiteral("Copied as SVG"));
}

TEST_F(CommandsFixture, PlacingImagesIsOneStepAndNamesWhatIsNoImage) {
    const std::filesystem::path dir = pathOf(folder);
    QImage red(30, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((dir / "Red.png").string())));
    ASSERT_TRUE(red.scaled(8, 8).save(QString::fromStdString((dir / "Small.png").string())));
    std::ofstream(dir / "Notes.png") << "not an image";
    // Read as files, these would block for ever or never end.
    ASSERT_EQ(::mkfifo((dir / "Pipe.png").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "Zero.png");
    // A sparse file past the size cap is refused before a byte is read; half a PNG does not decode.
    std::ofstream(dir / "Huge.png").close();
    std::filesystem::resize_file(dir / "Huge.png", ImageFiles::maxBytes + 1);
    std::filesystem::create_directory(dir / "Folder.png");
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        std::ofstream(dir / "Cut.png", std::ios::binary) << png.left(png.size() / 2).toStdString();
    }

    Document document;
    auto tab = make(std::move(document));
    const std::size_t before = tab->editor().document().children(tab->editor().currentPage()).size();
    tab->chooseImageFiles = [&] {
        return std::vector<std::filesystem::path>{dir / "Red.png",  dir / "Notes.png", dir / "Missing.png",
                                                  dir / "Pipe.png", dir / "Zero.png",  dir / "Huge.png",
                                                  dir / "Folder.png", dir / "Cut.png", dir / "Small.png"};
    };
    // Through the toolbar's shapes flyout, as a designer places pictures; the Place Image menu
    // command is the same command.
    const auto pickImageVideo = [&] {
        auto& toolbar = dynamic_cast<ToolbarView&>(tab->toolbar());
        for (const std::optional<DarkMenu::Item>& item : toolbar.flyoutItems(2))
            if (item && item->title == QStringLiteral("Image/video…"))
                return item->action();
        FAIL() << "no Image/video… item";
    };
    pickImageVideo();
    const Document& doc = tab->editor().document();
    const std::vector<NodeID> layers = doc.children(tab->editor().currentPage());
    ASSERT_EQ(layers.size(), before + 2);
    EXPECT_EQ(doc.node(layers[before])->name, "Red");
    EXPECT_EQ(doc.node(layers[before])->size, (Size{30, 20}));
    EXPECT_EQ(doc.node(layers[before + 1])->name, "Small");
    EXPECT_LT(doc.absoluteBounds(layers[before]).maxX(), doc.absoluteBounds(layers[before + 1]).minX())
        << "side by side, not stacked on one point";
    EXPECT_EQ(tab->toast().text(), QStringLiteral("7 files could not be placed: Notes.png, Missing.png, Pipe.png, "
                                                  "Zero.png, Huge.png, Folder.png, Cut.png"));
    tab->editor().undo();
    EXPECT_EQ(tab->editor().document().children(tab->editor().currentPage()).size(), before)
        << "one undo takes every placed image away";

    tab->chooseImageFiles = [] { return std::vector<std::filesystem::path>{}; };
    pickImageVideo();
    EXPECT_EQ(tab->editor().document().children(tab->editor().currentPage()).size(), before);
}

TEST_F(CommandsFixture, AnSVGChosenToPlaceIsImported) {
    const std::filesystem::path dir = pathOf(folder);
    std::ofstream(dir / "Badge.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
           "<rect width=\"40\" height=\"20\" fill=\"#0000ff\"/></svg>";
    auto tab = make(Document());
    const std::size_t before = tab->editor().document().children(tab->editor().currentPage()).size();
    tab->chooseImageFiles = [&] { return std::vector<std::filesystem::path>{dir / "Badge.svg"}; };
    tab->placeImage();
    const Document& doc = tab->editor().document();
    ASSERT_EQ(doc.children(tab->editor().currentPage()).size(), before + 1);
    const NodeID placed = doc.children(tab->editor().currentPage()).back();
    EXPECT_EQ(doc.absoluteBounds(placed).size, (Size{40, 20}));
    EXPECT_TRUE(tab->toast().text().isEmpty());
}

// What reads as a file but places nothing is named as well: an SVG past the import's size cap, one that
// is not UTF-8 and one the import makes nothing of. A picture is known by its first bytes when its name
// has no image extension, or a wrong one, and is placed.
TEST_F(CommandsFixture, PlacingNamesTheSVGsThatImportNothingAndKnowsPicturesByTheirBytes) {
    const std::filesystem::path dir = pathOf(folder);
    std::ofstream(dir / "Big.svg").close();
    std::filesystem::resize_file(dir / "Big.svg", SVGImport::Limits{}.maxBytes + 1);
    std::ofstream(dir / "Latin1.svg", std::ios::binary)
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><title>caf\xe9</title>"
           "<rect width=\"4\" height=\"4\"/></svg>";
    std::ofstream(dir / "Broken.svg") << "this is a shopping list, not a drawing";
    QImage red(30, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((dir / "Photo").string()), "PNG"));
    ASSERT_TRUE(red.scaled(10, 10).save(QString::fromStdString((dir / "Scan.txt").string()), "PNG"));

    auto tab = make(Document());
    const std::size_t before = tab->editor().document().children(tab->editor().currentPage()).size();
    tab->chooseImageFiles = [&] {
        return std::vector<std::filesystem::path>{dir / "Big.svg", dir / "Photo", dir / "Latin1.svg",
                                                  dir / "Broken.svg", dir / "Scan.txt"};
    };
    auto& toolbar = dynamic_cast<ToolbarView&>(tab->toolbar());
    bool picked = false;
    for (const std::optional<DarkMenu::Item>& item : toolbar.flyoutItems(2))
        if (item && item->title == QStringLiteral("Image/video\u2026")) {
            item->action();
            picked = true;
        }
    ASSERT_TRUE(picked) << "no Image/video\u2026 item";
    const Document& doc = tab->editor().document();
    const std::vector<NodeID> layers = doc.children(tab->editor().currentPage());
    ASSERT_EQ(layers.size(), before + 2);
    EXPECT_EQ(doc.node(layers[before])->name, "Photo");
    EXPECT_EQ(doc.node(layers[before])->size, (Size{30, 20}));
    EXPECT_EQ(doc.node(layers[before + 1])->name, "Scan");
    EXPECT_EQ(tab->toast().text(),
              QStringLiteral("3 files could not be placed: Big.svg, Latin1.svg, Broken.svg"));

    // One SVG alone says what it is not.
    tab->chooseImageFiles = [&] { return std::vector<std::filesystem::path>{dir / "Broken.svg"}; };
    tab->placeImage();
    EXPECT_EQ(tab->toast().text(),
              QStringLiteral("\u201cBroken.svg\u201d could not be placed: it is no SVG Pelto can import"));
    EXPECT_EQ(tab->editor().document().children(tab->editor().currentPage()).size(), before + 2);
}

// ---- The batch rename sheet

struct RenameFixture : CommandsFixture {
    std::unique_ptr<EditorWindowController> tab;
    std::vector<NodeID> ids;

    /// Layers named `names` top of the layers list first (the list shows the document reversed).
    void open(const std::vector<std::string>& names) {
        Document document;
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            ids.push_back(addBox(document, *name, {10, 10}));
        tab = make(std::move(document));
        tab->editor().select(ids);
        tab->rename();
    }
    RenameSheet& sheet() const {
        RenameSheet* shown = tab->renameSheet();
        EXPECT_NE(shown, nullptr);
        return *shown;
    }
    std::vector<std::string> shownNames() const {
        std::vector<std::string> out;
        for (const RenameSheet::Row& row : sheet().previewRows())
            out.push_back(row.after);
        return out;
    }
};

TEST_F(RenameFixture, OpensKeepingEveryNameWithRenameToFocused) {
    open({"Card", "Card copy", "Button"});
    RenameSheet& shown = sheet();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(shown.titleLabel().text(), QStringLiteral("Rename 3 layers"));
    EXPECT_EQ(shown.replaceField().text(), QStringLiteral("$&"));
    QApplication::setActiveWindow(&shown);
    EXPECT_TRUE(shown.replaceField().hasFocus());
    EXPECT_EQ(shown.previewRows(),
              (std::vector<RenameSheet::Row>{
                  {"Card", "Card", false}, {"Card copy", "Card copy", false}, {"Button", "Button", false}}));
    EXPECT_TRUE(shown.renameButton().isEnabled());
    shown.replaceField().clear();
    EXPECT_FALSE(shown.renameButton().isEnabled()) << "Rename is off while Rename to is empty";
}

TEST_F(RenameFixture, ThePreviewShowsTheRuleOnEveryName) {
    struct Case {
        const char* match;
        bool regex;
        const char* replace;
        int start;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"", false, "Item $nn", 1, {"Item 01", "Item 02", "Item 03"}},
        {"", false, "$& $N", 1, {"Card 3", "Card copy 2", "Button 1"}},
        {"Card", false, "Tile", 1, {"Tile", "Tile copy", "Button"}},
        {"^(\\w+)", true, "$1-$n", 1, {"Card-1", "Card-2 copy", "Button-3"}},
        {"", false, "Row $nn", 9, {"Row 09", "Row 10", "Row 11"}},
        {"(", true, "x", 1, {"Card", "Card copy", "Button"}},
        {"", false, "$nn", 100, {"100", "101", "102"}},
    };
    open({"Card", "Card copy", "Button"});
    RenameSheet& shown = sheet();
    for (const Case& c : cases) {
        shown.matchField().setText(QString::fromUtf8(c.match));
        shown.regexBox().setChecked(c.regex);
        shown.replaceField().setText(QString::fromUtf8(c.replace));
        shown.startField().setValue(c.start);
        EXPECT_EQ(shownNames(), c.names) << c.match << " → " << c.replace;
    }
}

TEST_F(RenameFixture, TokenButtonsAppendTheirToken) {
    open({"Card", "Button"});
    RenameSheet& shown = sheet();
    const std::vector<QPushButton*>& tokens = shown.tokenButtons();
    ASSERT_EQ(tokens.size(), 3u);
    shown.replaceField().setText(QStringLiteral("Tile "));
    shown.replaceField().setCursorPosition(0);
    QTest::mouseClick(tokens[1], Qt::LeftButton);
    QTest::mouseClick(tokens[2], Qt::LeftButton);
    QTest::mouseClick(tokens[0], Qt::LeftButton);
    EXPECT_EQ(shown.replaceField().text(), QStringLiteral("Tile $n$N$&"));
    EXPECT_EQ(tokens[0]->toolTip(), QStringLiteral("Insert $&"));
    EXPECT_EQ(tokens[1]->toolTip(), QStringLiteral("Insert $n"));
    EXPECT_EQ(tokens[2]->toolTip(), QStringLiteral("Insert $N"));
}

TEST_F(RenameFixture, RenameAppliesTheRuleToTheWholeSelectionAsOneStep) {
    std::vector<std::string> names;
    for (int i = 0; i < 250; ++i)
        names.push_back("Layer " + std::to_string(i));
    open(names);
    RenameSheet& shown = sheet();
    EXPECT_EQ(shown.titleLabel().text(), QStringLiteral("Rename 250 layers"));
    EXPECT_EQ(shown.previewRows().size(), RenameSheet::maxPreviewRows);
    shown.replaceField().setText(QStringLiteral("Row $nnn"));
    QTest::keyClick(&shown.replaceField(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tab->renameSheet(), nullptr) << "the sheet closed";
    const Document& doc = tab->editor().document();
    EXPECT_EQ(doc.node(ids.back())->name, "Row 001") << "the top of the list";
    EXPECT_EQ(doc.node(ids.front())->name, "Row 250") << "past the preview's rows too";
    tab->editor().undo();
    EXPECT_EQ(tab->editor().document().node(ids.front())->name, "Layer 249");
}

TEST_F(RenameFixture, CancelAndEscapeRenameNothing) {
    for (const bool escape : {false, true}) {
        ids.clear();
        open({"Card", "Button"});
        RenameSheet& shown = sheet();
        shown.replaceField().setText(QStringLiteral("Gone"));
        if (escape)
            QTest::keyClick(&shown.replaceField(), Qt::Key_Escape);
        else
            QTest::mouseClick(&shown.cancelButton(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(tab->renameSheet(), nullptr);
        EXPECT_EQ(tab->editor().document().node(ids.front())->name, "Button");
        EXPECT_FALSE(tab->editor().canUndo());
    }
}

TEST_F(RenameFixture, OneLayerAsksTheLayersListAndNoneDoesNothing) {
    std::vector<const Editor*> asked;
    const QMetaObject::Connection listening =
        QObject::connect(&commands::RenameRequests::shared(), &commands::RenameRequests::requested,
                         [&asked](Editor* editor) { asked.push_back(editor); });
    open({"Card"});
    EXPECT_EQ(tab->renameSheet(), nullptr);
    EXPECT_EQ(asked, std::vector<const Editor*>{&tab->editor()});
    tab->editor().clearSelection();
    tab->rename();
    EXPECT_EQ(tab->renameSheet(), nullptr);
    EXPECT_EQ(asked.size(), 1u);
    QObject::disconnect(listening);
}

} // namespace
} // namespace pelto
