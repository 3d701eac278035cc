// The editor road of the typography panels, the component drag text and the kind test.

#include "ui/foundation/PanelEditing.h"

#include "editor/Editor.h"
#include "editor/EditorHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace paneleditingtest {

using namespace pelto;

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> editor;
    NodeID frame;
    NodeID hello;
    NodeID empty;
    NodeID stale;

    Fixture() {
        Document doc;
        doc.setClientID(1);
        const NodeID page = doc.pages().front();
        TextStyle linked;
        linked.styleID = "style:heading";
        frame = doc.create(NodeKind::frame, "Frame", page, std::nullopt, [](Node&) {});
        hello = doc.create(NodeKind::text, "Hello", page, std::nullopt, [&linked](Node& n) {
            n.text = Cow<TextData>(TextData(u"Hello", linked));
            n.textStyle = "style:heading";
        });
        empty = doc.create(NodeKind::text, "Empty", page, std::nullopt,
                           [](Node& n) { n.text = Cow<TextData>(TextData(u"", TextStyle{})); });
        // An empty text whose runs were left behind by an edit: its range holds no character.
        stale = doc.create(NodeKind::text, "Stale", page, std::nullopt, [](Node& n) {
            TextData t(u"", TextStyle{});
            t.runs = {TextRun(0, TextStyle{})};
            n.text = Cow<TextData>(std::move(t));
        });
        (void)doc.takeChanges();
        editor = std::make_unique<Editor>(std::move(doc), clock);
    }
    [[nodiscard]] const TextData& text(NodeID id) const { return editor->document().node(id)->text->get(); }
};

const auto size18 = [](TextStyle& s) { s.fontSize = 18; };

TEST(PanelEditing, TextTargetsAreTheSelectedTextLayersInOrder) {
    Fixture f;
    f.editor->select(std::vector<NodeID>{f.empty, f.frame, f.hello});
    EXPECT_EQ(textTargets(*f.editor), (std::vector<NodeID>{f.empty, f.hello}));
}

TEST(PanelEditing, WithoutATextLayerNothingHappens) {
    Fixture f;
    f.editor->select(std::vector<NodeID>{f.frame});
    applyText(*f.editor, "Font size", EditPhase::commit, true, size18);
    applyTextData(*f.editor, "Truncate", EditPhase::commit, [](TextData& t) { t.truncate = true; });
    EXPECT_FALSE(f.editor->isEditing());
    EXPECT_TRUE(f.editor->undoStack().empty());
}

TEST(PanelEditing, LiveStepsThenACommitMakeOneNamedUndoStep) {
    Fixture f;
    f.editor->select(std::vector<NodeID>{f.hello});
    for (double size : {14.0, 16.0, 18.0}) {
        applyText(*f.editor, "Font size", EditPhase::live, true, [size](TextStyle& s) { s.fontSize = size; });
        EXPECT_TRUE(f.editor->isEditing());
        EXPECT_EQ(f.text(f.hello).style.fontSize, size) << "live steps show on the base style";
    }
    applyText(*f.editor, "Font size", EditPhase::commit, true, size18);
    EXPECT_FALSE(f.editor->isEditing());
    ASSERT_EQ(f.editor->undoStack().size(), 1u);
    EXPECT_EQ(f.editor->undoStack().back().name, "Font size");
    EXPECT_EQ(f.text(f.hello).styleAt(0).fontSize, 18);
}

TEST(PanelEditing, DetachingUnlinksTheLayerAndItsStyles) {
    Fixture f;
    f.editor->select(std::vector<NodeID>{f.hello});
    applyText(*f.editor, "Font size", EditPhase::live, true, size18);
    EXPECT_FALSE(f.editor->document().node(f.hello)->textStyle.has_value());
    EXPECT_FALSE(f.text(f.hello).style.styleID.has_value());
    EXPECT_FALSE(f.text(f.hello).styleAt(0).styleID.has_value());
    f.editor->cancel();
    applyText(*f.editor, "Font size", EditPhase::live, false, size18);
    EXPECT_TRUE(f.editor->document().node(f.hello)->textStyle.has_value()) << "kept without detaching";
}

// A canvas text edit selecting characters of a layer; commits are recorded and applied to the range.
struct SelectingInteraction final : EditorInteraction {
    Editor* editor = nullptr;
    TextSelection selected;
    std::vector<std::string> commits;
    void toolChanged(Tool) override {}
    void endTextEditing(bool) override {}
    void endVectorEditing() override {}
    bool isDragging() const override { return false; }
    bool isTextEditing() const override { return true; }
    bool deleteSelectedVertices() override { return false; }
    std::optional<TextSelection> textSelection() const override { return selected; }
    void applyTextStyle(const std::string& name, bool live,
                        const std::function<void(TextStyle&)>& change) override {
        commits.push_back(name + (live ? " live" : ""));
        editor->perform(name, [&](Document& d) {
            d.mutate(selected.node,
                     [&](Node& n) { n.text->write().updateStyle(selected.lower, selected.upper, change); });
        });
    }
};

TEST(PanelEditing, CharactersSelectedOnTheCanvasTakeTheChangeAlone) {
    Fixture f;
    SelectingInteraction canvas;
    canvas.editor = f.editor.get();
    canvas.selected = {f.hello, 1, 3};
    f.editor->setInteraction(&canvas);
    f.editor->select(std::vector<NodeID>{f.hello, f.empty});

    applyText(*f.editor, "Font size", EditPhase::live, true, size18);
    EXPECT_TRUE(f.editor->isEditing());
    EXPECT_TRUE(canvas.commits.empty()) << "live steps change the document directly";
    for (std::int64_t i = 0; i < 5; ++i)
        EXPECT_EQ(f.text(f.hello).styleAt(i).fontSize == 18, i == 1 || i == 2) << "character " << i;
    EXPECT_FALSE(f.text(f.hello).styleAt(1).styleID.has_value()) << "the edited characters leave the style";
    EXPECT_TRUE(f.text(f.hello).styleAt(0).styleID.has_value());
    EXPECT_NE(f.text(f.hello).style.fontSize, 18) << "the base style stays";
    EXPECT_TRUE(f.editor->document().node(f.hello)->textStyle.has_value())
        << "the layer keeps its style link";
    EXPECT_NE(f.text(f.empty).style.fontSize, 18) << "other selected layers are left alone";

    applyText(*f.editor, "Font size", EditPhase::commit, true, size18);
    EXPECT_EQ(canvas.commits, std::vector<std::string>{"Font size"});
    EXPECT_FALSE(f.editor->isEditing());
    ASSERT_EQ(f.editor->undoStack().size(), 1u);
    EXPECT_EQ(f.editor->undoStack().back().name, "Font size");
    f.editor->setInteraction(nullptr);
}

TEST(PanelEditing, ACommitOnAnEmptyTextLayerIsNotLost) {
    Fixture f;
    f.editor->select(std::vector<NodeID>{f.empty, f.stale});
    applyText(*f.editor, "Font size", EditPhase::commit, true, size18);
    EXPECT_EQ(f.text(f.empty).style.fontSize, 18);
    EXPECT_EQ(f.text(f.stale).style.fontSize, 18) << "a range that clamps to nothing still restyles the text";
    ASSERT_EQ(f.editor->undoStack().size(), 1u);
}

TEST(PanelEditing, TextDataChangesCommitAsOneStep) {
    Fixture f;
    f.editor->select(std::vector<NodeID>{f.hello, f.frame});
    applyTextData(*f.editor, "Truncate", EditPhase::live, [](TextData& t) { t.truncate = true; });
    EXPECT_TRUE(f.editor->isEditing());
    applyTextData(*f.editor, "Truncate", EditPhase::commit, [](TextData& t) { t.maxLines = 2; });
    EXPECT_FALSE(f.editor->isEditing());
    EXPECT_TRUE(f.text(f.hello).truncate);
    EXPECT_EQ(f.text(f.hello).maxLines, 2);
    ASSERT_EQ(f.editor->undoStack().size(), 1u);
    EXPECT_EQ(f.editor->undoStack().back().name, "Truncate");
}

TEST(PanelEditing, ComponentDragText) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"pelto-component:42", 42},
        {"pelto-component:+42", 42},
        {"pelto-component:", std::nullopt},
        {"pelto-component:12a", std::nullopt},
        {"pelto-component:-1", std::nullopt},
        {"pelto-component:18446744073709551615", 18446744073709551615ull},
        {"pelto-component:18446744073709551616", std::nullopt},
        {"xpelto-component:42", std::nullopt},
        {"pelto-component: 42", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        const std::optional<NodeID> read = PeltoDrag::componentID(text);
        EXPECT_EQ(read.has_value(), id.has_value()) << text;
        if (read && id) {
            EXPECT_EQ(read->raw, *id) << text;
        }
    }
    EXPECT_EQ(PeltoDrag::componentText(NodeID(42)), "pelto-component:42");
}

TEST(PanelEditing, ComponentLikeKinds) {
    EXPECT_TRUE(isComponentLike(NodeKind::component));
    EXPECT_TRUE(isComponentLike(NodeKind::componentSet));
    EXPECT_TRUE(isComponentLike(NodeKind::instance));
    EXPECT_FALSE(isComponentLike(NodeKind::frame));
    EXPECT_FALSE(isComponentLike(NodeKind::group));
}

} // namespace paneleditingtest
