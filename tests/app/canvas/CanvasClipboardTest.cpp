// The canvas's clipboard and drops: what lands in the document when the system clipboard or a drop
// holds copied layers, images, SVG, text, files, board links or a dragged component, and where.

#include "app/canvas/CanvasSession.h"
#include "app/canvas/CanvasView.h"

#include "commands/Clipboard.h"
#include "core/model/MoodboardLink.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/Interaction.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace pelto::canvasclipboardtest {

using namespace canvastest;

const QString layersType = QString::fromLatin1(commands::clipboardMimeType.data(),
                                               static_cast<qsizetype>(commands::clipboardMimeType.size()));

QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

constexpr const char* svgSource =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20"><rect width="30" height="20"/></svg>)";

struct Session : CanvasSession {
    std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>();
    QTemporaryDir files;
    NodeID page;
    NodeID box;       ///< "Box", (500, 100) 40 × 30
    NodeID note;      ///< text "Hello", (500, 300)
    NodeID label;     ///< text "World", (500, 400)
    NodeID component; ///< (-500, -500) 40 × 20

    Session() {
        Document doc;
        page = doc.pages().front();
        box = doc.create(NodeKind::rectangle, "Box", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(500, 100);
            n.size = {40, 30};
        });
        const auto addText = [&](const char* name, std::u16string characters, double y) {
            return doc.create(NodeKind::text, name, page, std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(500, y);
                n.size = {200, 40};
                TextData t = n.text ? **n.text : TextData();
                t.characters = characters;
                t.autoResize = TextAutoResize::none;
                n.text = Cow<TextData>(t);
            });
        };
        note = addText("Note", u"Hello", 300);
        label = addText("Label", u"World", 400);
        component = doc.create(NodeKind::component, "Button", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(-500, -500);
            n.size = {40, 20};
        });
        open(std::move(doc), renderer, {});
        QGuiApplication::clipboard()->clear();
    }
    [[nodiscard]] const Node& node(NodeID id) const { return *editor->document().find(id); }
    [[nodiscard]] Rect bounds(NodeID id) const { return editor->document().absoluteBounds(id); }
    [[nodiscard]] std::vector<NodeID> layers() const { return editor->document().children(page); }
    [[nodiscard]] std::size_t steps() const { return editor->undoStack().size(); }
    /// The layers added since `before`, in order.
    [[nodiscard]] std::vector<NodeID> added(const std::vector<NodeID>& before) const {
        std::vector<NodeID> out;
        for (const NodeID id : layers()) {
            if (std::find(before.begin(), before.end(), id) == before.end())
                out.push_back(id);
        }
        return out;
    }
    /// A file in the session's folder holding `bytes`; its URL.
    QUrl file(const QString& name, const QByteArray& bytes) {
        QFile f(files.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return QUrl::fromLocalFile(f.fileName());
    }
    QUrl folder(const QString& name) {
        EXPECT_TRUE(QDir(files.path()).mkdir(name));
        return QUrl::fromLocalFile(files.filePath(name));
    }
    /// Sets the clipboard and pastes with the Paste key.
    void paste(QMimeData* data) {
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::keySequence(view.get(), QKeySequence::Paste);
        settle();
    }
    /// Drops `data` at view point `at` through the widget's routing; whether the drop was taken.
    bool drop(QMimeData* data, QPoint at) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(view.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(view.get(), &event);
        settle();
        delete data;
        return event.isAccepted();
    }
};

QMimeData* mime(std::initializer_list<std::pair<QString, QByteArray>> formats) {
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : formats)
        data->setData(type, bytes);
    return data;
}

QMimeData* text(const QString& t) {
    auto* data = new QMimeData;
    data->setText(t);
    return data;
}

QMimeData* urls(const QList<QUrl>& list) {
    auto* data = new QMimeData;
    data->setUrls(list);
    return data;
}

TEST(CanvasClipboard, CopyPutsTheLayersAndTheTextsOfTextLayers) {
    Session s;
    const QClipboard* board = QGuiApplication::clipboard();

    s.editor->select(std::vector<NodeID>{s.note, s.label});
    QTest::keySequence(s.view.get(), QKeySequence::Copy);
    ASSERT_NE(board->mimeData(), nullptr);
    EXPECT_TRUE(board->mimeData()->hasFormat(layersType));
    EXPECT_EQ(board->mimeData()->text(), "Hello\nWorld") << "two texts joined by one line feed";

    s.editor->select(s.box);
    s.view->copy();
    EXPECT_TRUE(board->mimeData()->hasFormat(layersType));
    EXPECT_FALSE(board->mimeData()->hasText()) << "a rectangle has no text for other programs";

    // Pasting the copy makes one new rectangle, selected, as one step.
    const auto before = s.layers();
    const auto steps = s.steps();
    QTest::keySequence(s.view.get(), QKeySequence::Paste);
    s.settle();
    const auto made = s.added(before);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(s.node(made[0]).kind, NodeKind::rectangle);
    EXPECT_EQ(s.bounds(made[0]).size, (Size{40, 30}));
    EXPECT_EQ(s.editor->selection(), made);
    EXPECT_EQ(s.steps(), steps + 1);

    // Nothing selected: copying leaves the clipboard as it was.
    s.editor->select(std::optional<NodeID>{});
    QGuiApplication::clipboard()->setText("kept");
    s.view->copy();
    EXPECT_EQ(board->text(), "kept");
    EXPECT_FALSE(board->mimeData()->hasFormat(layersType));
}

TEST(CanvasClipboard, CutCopiesThenDeletesTheSelection) {
    Session s;
    s.editor->select(s.box);
    QTest::keySequence(s.view.get(), QKeySequence::Cut);
    s.settle();
    EXPECT_EQ(s.editor->document().find(s.box), nullptr);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(layersType));
    s.view->paste();
    s.settle();
    EXPECT_EQ(s.layers().size(), 4u) << "the cut layer comes back";
}

TEST(CanvasClipboard, InsideAnEditedTextOnlyTheSelectedTextIsCopied) {
    Session s;
    const QClipboard* board = QGuiApplication::clipboard();
    s.editor->select(s.note);
    QTest::keyClick(s.view.get(), Qt::Key_Return); // opens the text with all of it selected
    ASSERT_TRUE(s.interaction->textEdit());
    QTest::keyClick(s.view.get(), Qt::Key_Right); // caret at the end, nothing selected
    QGuiApplication::clipboard()->setText("before");
    s.view->copy();
    EXPECT_EQ(board->text(), "before") << "a caret alone copies nothing";

    QTest::keyClick(s.view.get(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(s.view.get(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keySequence(s.view.get(), QKeySequence::Cut);
    EXPECT_EQ(board->text(), "lo");
    EXPECT_FALSE(board->mimeData()->hasFormat(layersType));
    EXPECT_EQ((*s.node(s.note).text)->characters, u"Hel");

    // Paste types the clipboard's text into the layer, even text that is SVG source.
    QGuiApplication::clipboard()->setText("p!");
    QTest::keySequence(s.view.get(), QKeySequence::Paste);
    EXPECT_EQ((*s.node(s.note).text)->characters, u"Help!");
    EXPECT_EQ(s.layers().size(), 4u);
}

TEST(CanvasClipboard, PasteTakesTheFirstUsableKind) {
    Session s;
    s.editor->select(s.box);
    s.view->copy();
    const QByteArray copied = QGuiApplication::clipboard()->mimeData()->data(layersType);

    struct Case {
        const char* label;
        std::function<QMimeData*()> data;
        /// Kind and name of the one new top-level layer; none when nothing may be added.
        std::optional<std::pair<NodeKind, std::string>> expected;
    };
    const Case cases[] = {
        {"layers win over an image",
         [&] {
             return mime({{layersType, copied}, {"image/png", png(4, 4)}});
         },
         std::pair{NodeKind::rectangle, std::string("Box")}},
        {"a refused layer record pastes nothing, not even its text",
         [&] {
             QMimeData* d = mime({{layersType, R"({"roots":[7],"nodes":[]})"}});
             d->setText("fallback");
             return d;
         },
         std::nullopt},
        {"PNG",
         [&] {
             return mime({{"image/png", png(6, 3)}});
         },
         std::pair{NodeKind::rectangle, std::string("image")}},
        {"damaged PNG bytes make nothing",
         [&] {
             return mime({{"image/png", "not a png"}});
         },
         std::nullopt},
        {"SVG data",
         [&] {
             return mime({{"image/svg+xml", svgSource}});
         },
         std::pair{NodeKind::frame, std::string("svg")}},
        {"SVG data that is not UTF-8 falls through to the text",
         [&] {
             QMimeData* d = mime({{"image/svg+xml", "<svg>\xff\xfe</svg>"}});
             d->setText("plain words");
             return d;
         },
         std::pair{NodeKind::text, std::string("plain words")}},
        {"SVG source as text", [&] { return text(svgSource); },
         std::pair{NodeKind::frame, std::string("svg")}},
        {"other text", [&] { return text("Hello there"); },
         std::pair{NodeKind::text, std::string("Hello there")}},
        {"a dragged component's text pasted is text",
         [&] { return text(QString("pelto-component:%1").arg(s.component.raw)); },
         std::pair{NodeKind::text,
                   QString("pelto-component:%1").arg(s.component.raw).left(40).toStdString()}},
        {"an empty text", [&] { return text(""); }, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto before = s.layers();
        const auto steps = s.steps();
        s.paste(c.data());
        const auto made = s.added(before);
        if (!c.expected) {
            EXPECT_TRUE(made.empty()) << c.label;
            EXPECT_EQ(s.steps(), steps) << c.label;
            continue;
        }
        ASSERT_EQ(made.size(), 1u) << c.label;
        EXPECT_EQ(s.node(made[0]).kind, c.expected->first) << c.label;
        EXPECT_EQ(s.node(made[0]).name, c.expected->second) << c.label;
        EXPECT_EQ(s.editor->selection(), made) << c.label;
        EXPECT_EQ(s.steps(), steps + 1) << c.label;
        // Each case starts from the same page: later pastes would land inside a pasted frame.
        s.editor->undo();
    }
}

TEST(CanvasClipboard, PasteToReplaceSwapsTheSelection) {
    Session s;
    s.editor->select(s.note);
    s.view->copy();
    s.editor->select(s.box);
    s.view->pasteToReplace();
    s.settle();
    EXPECT_EQ(s.editor->document().find(s.box), nullptr);
    ASSERT_EQ(s.editor->selection().size(), 1u);
    EXPECT_EQ(s.node(s.editor->selection()[0]).kind, NodeKind::text);
}

TEST(CanvasClipboard, ABoardLinkGoesToTheMoodboardsAndNeverBecomesText) {
    Session s;
    std::vector<std::pair<std::string, std::optional<Point>>> asked;
    s.view->placeHooks.insertMoodboard = [&](const MoodboardLink& link, std::optional<Point> at,
                                             std::optional<std::int64_t>) -> std::optional<NodeID> {
        asked.emplace_back(link.board, at);
        return std::nullopt;
    };
    const auto before = s.layers();
    s.paste(text("https://are.na/jane/slug"));
    auto* linked = new QMimeData;
    linked->setUrls({QUrl("https://are.na/jane/other")});
    s.paste(linked);
    EXPECT_TRUE(s.added(before).empty());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (std::pair{std::string("slug"), std::optional<Point>{}}));
    EXPECT_EQ(asked[1].first, "other");

    // Dropped, it goes to the drop point; nothing placed means the drop is refused.
    s.editor->setViewport({2, {10, 20}});
    EXPECT_FALSE(s.drop(text("are.na/jane/slug"), {200, 100}));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].second, (Point{110, 70}));
}

TEST(CanvasDrop, ImageFilesLandLeftToRightAsOneStepAndSelected) {
    Session s;
    s.editor->setViewport({2, {10, 20}});
    const QList<QUrl> files = {s.file("a.png", png(20, 10)), s.file("notes.txt", "words"),
                               s.file("b.png", png(30, 10)), s.file("c.PNG", png(10, 10)),
                               s.file("broken.png", "not a png")};
    const auto before = s.layers();
    const auto steps = s.steps();
    EXPECT_TRUE(s.drop(urls(files), {200, 100}));
    const auto made = s.added(before);
    ASSERT_EQ(made.size(), 3u);
    // The drop point (200, 100) in view points is page (110, 70); each image is centred on its point.
    EXPECT_EQ(s.bounds(made[0]), (Rect{{100, 65}, {20, 10}}));
    // Each next one is centred its predecessor's width and 40 points further right.
    EXPECT_EQ(s.bounds(made[1]).midX(), 110 + 20 + 40);
    EXPECT_EQ(s.bounds(made[2]).midX(), 110 + 20 + 40 + 30 + 40);
    EXPECT_EQ(s.node(made[0]).name, "a");
    EXPECT_EQ(s.node(made[2]).name, "c");
    EXPECT_EQ(s.editor->selection(), made);
    EXPECT_EQ(s.steps(), steps + 1) << "one undo step";
    s.editor->undo();
    EXPECT_TRUE(s.added(before).empty());
}

TEST(CanvasDrop, FolderThenSVGThenImage) {
    Session s;
    std::vector<std::string> boards;
    s.view->placeHooks.insertMoodboard = [&](const MoodboardLink& link, std::optional<Point> at,
                                             std::optional<std::int64_t> joining) -> std::optional<NodeID> {
        boards.push_back(link.board);
        EXPECT_EQ(link.service, MoodboardService::folder);
        EXPECT_FALSE(joining) << "the first placement joins nothing";
        std::optional<NodeID> frame;
        s.editor->perform("Add moodboard", std::nullopt, [&](Document& d) {
            frame = d.create(NodeKind::frame, "Board", s.page, std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(at->x, at->y);
                n.size = {100, 80};
            });
        });
        return frame;
    };
    const QUrl image = s.file("photo.png", png(10, 10));
    const QUrl svg = s.file("logo.svg", svgSource);
    const QUrl folder = s.folder("pictures");
    const auto before = s.layers();
    const auto steps = s.steps();
    EXPECT_TRUE(s.drop(urls({image, svg, folder}), {300, 200}));
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(QUrl::fromLocalFile(QString::fromStdString(boards[0])), folder);
    const auto made = s.added(before);
    ASSERT_EQ(made.size(), 3u);
    const NodeID board = made[0], logo = made[1], photo = made[2];
    EXPECT_EQ(s.node(logo).name, "logo");
    EXPECT_EQ(s.node(photo).name, "photo");
    // Each follows 40 points right of the one before, from the drop point on.
    EXPECT_EQ(s.bounds(board).origin, (Point{300, 200}));
    EXPECT_EQ(s.bounds(logo).midX(), 300 + 100 + 40);
    EXPECT_EQ(s.bounds(photo).midX(), 300 + 100 + 40 + 30 + 40);
    EXPECT_EQ(s.editor->selection(), made);
    // The board and the SVG are steps of their own; the image joins the SVG's.
    EXPECT_EQ(s.steps(), steps + 2);
    s.editor->undo();
    EXPECT_EQ(s.added(before), std::vector<NodeID>{board});
}

TEST(CanvasDrop, FigmaFilesStartAnImportAndPlaceNothing) {
    Session s;
    QStringList imported;
    s.view->placeHooks.importFigma = [&](const QString& path) { imported.push_back(path); };
    const auto before = s.layers();
    const QUrl fig = s.file("Design.FIG", "fig-kiwi");
    EXPECT_TRUE(s.drop(urls({fig}), {100, 100})) << "only an import: the drop counts";
    EXPECT_EQ(imported, QStringList{fig.toLocalFile()});
    EXPECT_FALSE(s.drop(urls({s.file("d.deck", "x"), s.file("readme.txt", "words")}), {100, 100}))
        << "nothing placed on the canvas";
    EXPECT_EQ(imported.size(), 2);
    EXPECT_TRUE(s.added(before).empty());
}

TEST(CanvasDrop, ComponentsImagesAndWhatIsRefused) {
    Session s;
    const auto before = s.layers();
    EXPECT_TRUE(s.drop(text(QString("pelto-component:%1").arg(s.component.raw)), {300, 200}));
    auto made = s.added(before);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(s.node(made[0]).kind, NodeKind::instance);
    EXPECT_EQ(s.bounds(made[0]).center(), (Point{300, 200}));

    struct Case {
        const char* label;
        std::function<QMimeData*()> data;
        bool accepted;
        std::size_t placed;
    };
    const Case cases[] = {
        {"PNG bytes",
         [] {
             return mime({{"image/png", png(8, 8)}});
         },
         true, 1},
        {"damaged image bytes still end the drop",
         [] {
             return mime({{"image/png", "junk"}});
         },
         true, 0},
        {"copied layers are not dropped",
         [&] {
             return mime({{layersType, "{}"}});
         },
         false, 0},
        {"SVG data is not dropped",
         [] {
             return mime({{"image/svg+xml", svgSource}});
         },
         false, 0},
        {"plain text is not dropped", [] { return text("words"); }, false, 0},
        {"a component id that names no component", [] { return text("pelto-component:999999"); }, false, 0},
        {"a missing file", [&] { return urls({QUrl::fromLocalFile(s.files.filePath("gone.png"))}); }, false,
         0},
    };
    for (const Case& c : cases) {
        const auto already = s.layers();
        EXPECT_EQ(s.drop(c.data(), {400, 300}), c.accepted) << c.label;
        EXPECT_EQ(s.added(already).size(), c.placed) << c.label;
    }
}

TEST(CanvasClipboard, PastedFilesGoToTheCentreOfTheView) {
    Session s;
    auto* data = new QMimeData;
    data->setUrls({s.file("one.png", png(10, 10)), s.file("two.png", png(10, 10))});
    data->setText("ignored because files come first");
    const auto before = s.layers();
    s.paste(data);
    const auto made = s.added(before);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(s.bounds(made[0]).center(), s.editor->viewCenterInPage());
    EXPECT_EQ(s.editor->selection(), made);
}

} // namespace pelto::canvasclipboardtest
