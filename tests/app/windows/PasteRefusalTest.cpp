// What a paste from another program makes of SVG the import refuses and of text too long for a text
// layer: the tab says why and pastes nothing, instead of making a text layer of the source, which for
// a document of 100,000 nested groups was one line of 700,101 characters that froze the window.

#include "WindowTestSupport.h"
#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/ToastView.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelto::pasterefusaltest {

/// An SVG document whose one rectangle sits `depth` groups deep.
QString nestedSVG(int depth) {
    QString svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20">)");
    svg.reserve(svg.size() + depth * 7 + 64);
    for (int i = 0; i < depth; ++i)
        svg += QStringLiteral("<g>");
    svg += QStringLiteral(R"(<rect width="30" height="20"/>)");
    for (int i = 0; i < depth; ++i)
        svg += QStringLiteral("</g>");
    return svg + QStringLiteral("</svg>");
}

const QString smallSVG = nestedSVG(0);

/// `count` characters of ordinary text, in lines of 80.
QString words(qsizetype count) {
    QString text;
    text.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        text += (i % 81 == 80) ? QChar(u'\n') : QChar(u'a' + static_cast<char16_t>(i % 26));
    return text;
}

struct Tab {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<windowtest::NullRenderer> renderer = std::make_shared<windowtest::NullRenderer>();
    windowtest::DroppingExecutor executor;
    std::unique_ptr<EditorWindowController> tab;
    /// The innermost of the nested frames, under the middle of the view.
    NodeID innermost;

    explicit Tab(int frameDepth) {
        Document document;
        NodeID parent = document.pages().front();
        // Frames inside each other, each wide enough to hold the middle of the view, so a paste lands in
        // the innermost.
        for (int i = 0; i < frameDepth; ++i)
            parent = document.create(NodeKind::frame, "Frame", parent, std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(i == 0 ? -20000 : 0, i == 0 ? -20000 : 0);
                n.size = {40000, 40000};
            });
        innermost = parent;
        tab = std::make_unique<EditorWindowController>(std::make_unique<Editor>(std::move(document), clock),
                                                       renderer, executor, clock);
        tab->rootWidget()->resize(1200, 800);
        tab->rootWidget()->show();
        QGuiApplication::clipboard()->clear();
    }

    [[nodiscard]] const Document& document() const { return tab->editor().document(); }
    [[nodiscard]] std::size_t steps() const { return tab->editor().undoStack().size(); }

    /// Puts `data` on the clipboard and presses the paste key on the canvas.
    void paste(QMimeData* data) {
        QGuiApplication::clipboard()->setMimeData(data);
        tab->canvas().setFocus();
        QTest::keySequence(&tab->canvas(), QKeySequence::Paste);
        QCoreApplication::processEvents();
    }
};

QMimeData* text(const QString& t) {
    auto* data = new QMimeData;
    data->setText(t);
    return data;
}

QMimeData* svgData(const QString& svg, std::optional<QString> plain = std::nullopt) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), svg.toUtf8());
    if (plain)
        data->setText(*plain);
    return data;
}

/// What a paste should do.
struct Outcome {
    /// The kind of the one new layer; none when nothing may be added.
    std::optional<NodeKind> kind;
    /// A sentence the toast shows (part of it); empty when the toast stays silent.
    QString toast;
};

TEST(PasteRefusal, SVGTheImportRefusesAndOverlongTextPasteNothingAndSayWhy) {
    const QString deep = nestedSVG(100'000);
    const QString tooDeep = QStringLiteral("nests its elements more than 256 levels deep");
    const QString tooLong = QStringLiteral("more than the 10,000 a text layer can hold");
    struct Case {
        const char* label;
        /// Frames nested in the document, the paste going into the innermost.
        int frames;
        std::function<QMimeData*()> data;
        Outcome expected;
    };
    const Case cases[] = {
        {"SVG text nested 100,000 groups deep", 0, [&] { return text(deep); }, {std::nullopt, tooDeep}},
        {"the same as SVG data", 0, [&] { return svgData(deep); }, {std::nullopt, tooDeep}},
        {"the same as SVG data with its source as text",
         0,
         [&] { return svgData(deep, deep); },
         {std::nullopt, tooDeep}},
        {"refused SVG data beside other text pastes the text",
         0,
         [&] { return svgData(deep, QStringLiteral("a caption")); },
         {NodeKind::text, {}}},
        {"a small SVG into a frame nested 150 deep",
         150,
         [&] { return text(smallSVG); },
         {NodeKind::frame, {}}},
        {"an SVG nested 40 groups into a frame nested 150 deep",
         150,
         [&] { return text(nestedSVG(40)); },
         {NodeKind::frame, {}}},
        {"an SVG nested 20 groups into a frame nested 190 deep",
         190,
         [&] { return text(nestedSVG(20)); },
         {std::nullopt, QStringLiteral("Layers can be nested at most 200 levels deep")}},
        {"a small SVG", 0, [&] { return text(smallSVG); }, {NodeKind::frame, {}}},
        {"ordinary text", 0, [&] { return text(QStringLiteral("Hello there")); }, {NodeKind::text, {}}},
        {"text of 10,000 characters", 0, [&] { return text(words(10'000)); }, {NodeKind::text, {}}},
        {"text of 10,001 characters", 0, [&] { return text(words(10'001)); }, {std::nullopt, tooLong}},
        {"text of 700,101 characters", 0, [&] { return text(words(700'101)); }, {std::nullopt, tooLong}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tab t(c.frames);
        QMimeData* data = c.data();
        const std::int64_t before = t.document().nodeCount();
        const std::size_t steps = t.steps();
        t.paste(data);
        if (!c.expected.kind) {
            EXPECT_EQ(t.document().nodeCount(), before) << "nothing pasted";
            EXPECT_EQ(t.steps(), steps);
        } else {
            EXPECT_EQ(t.steps(), steps + 1);
            ASSERT_EQ(t.tab->editor().selection().size(), 1u);
            const NodeID made = t.tab->editor().selection().front();
            ASSERT_NE(t.document().find(made), nullptr);
            EXPECT_EQ(t.document().find(made)->kind, *c.expected.kind);
            EXPECT_EQ(t.document().find(made)->parent,
                      c.frames > 0 ? t.innermost : t.tab->editor().currentPage())
                << "in the frame under the middle of the view";
        }
        if (c.expected.toast.isEmpty())
            EXPECT_TRUE(t.tab->toast().text().isEmpty()) << t.tab->toast().text().toStdString();
        else
            EXPECT_TRUE(t.tab->toast().text().contains(c.expected.toast))
                << t.tab->toast().text().toStdString();
    }
}

} // namespace pelto::pasterefusaltest
