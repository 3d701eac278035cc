#include "core/document/styles/Comments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

namespace pelto {
namespace commentstest {

CommentMessage person(std::string id, std::string text, double date = 0) {
    return CommentMessage(std::move(id), "Ann", "user:ann", false, std::move(text), Date{date});
}
CommentMessage agent(std::string id, std::string text, bool progress = false, double date = 0) {
    return CommentMessage(std::move(id), "Claude", "agent:Claude", true, std::move(text), Date{date},
                          progress);
}

TEST(CommentMentions, Grammar) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {"@claude please look", {"claude"}},
        {"@@claude", {"claude"}},
        {"@Claude and later @claude", {"claude"}},
        {"hi @a-b_9c!", {"a-b_9c"}},
        {"@ann@bob", {"ann"}},
        {"@ann-@bob", {"ann-", "bob"}},
        {"@ann_@bob", {"ann_", "bob"}},
        {"mail me at ann@example.com", {}},
        {"ends with @", {}},
        {"@ spaced", {}},
        {"@, punctuation", {}},
        {"(@bob)", {"bob"}},
        {"@ÉMILE", {"émile"}},
        {"x@y @z", {"z"}},
        {"7@y", {}},
        {"@bob @ann @bob", {"bob", "ann"}},
        {"café@bob", {}}, // the é before the @ is a letter even when written with a combining mark
        {"cafe\u0301@bob", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommentMessage::mentions(c.text), c.names) << c.text;
    EXPECT_EQ(person("1", "@Bob hi").mentions(), std::vector<std::string>{"bob"});
}

TEST(CommentThreads, OpenMentionsSkipAgentsAndHandledMessages) {
    CommentThread t("T", NodeID(1, 1), std::nullopt, {}, {}, {}, false, {"2"});
    t.messages = {person("1", "@claude one"), person("2", "@claude two"), agent("3", "@claude self"),
                  person("4", "@claudette four"), person("5", "@CLAUDE five")};
    std::vector<std::string> ids;
    for (const CommentMessage& m : t.openMentions("claude"))
        ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "5"}));
}

TEST(CommentThreads, MergeKeepsTheWinnerAndDropsDeletedMessages) {
    CommentThread local("T", NodeID(1, 1), std::nullopt, {1, 1}, {1, 1}, {}, false, {"b", "a"});
    CommentThread incoming("T", NodeID(1, 1), NodeID(1, 7), {2, 2}, {3, 3}, {}, true, {"a", "c"});
    local.messages = {person("m1", "local text", 1), person("m2", "only local", 2), person("gone", "x", 0)};
    incoming.messages = {person("m1", "incoming text", 1), person("m3", "only incoming", 1)};
    incoming.deleted = {"gone", "z"};
    local.deleted = {"z", "y"};

    const CommentThread in = local.merged(incoming, true);
    EXPECT_EQ(in.anchor, NodeID(1, 7));
    EXPECT_EQ(in.point, (Point{3, 3}));
    EXPECT_TRUE(in.resolved);
    std::vector<std::string> ids;
    for (const auto& m : in.messages)
        ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"m1", "m3", "m2"})) << "sorted by date, then id";
    EXPECT_EQ(in.messages[0].text, "incoming text");
    EXPECT_EQ(in.handled, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(in.deleted, (std::vector<std::string>{"gone", "y", "z"}));

    const CommentThread out = local.merged(incoming, false);
    EXPECT_EQ(out.messages[0].text, "local text");
    EXPECT_EQ(out.anchor, std::nullopt);
    EXPECT_FALSE(out.resolved);
}

TEST(CommentThreads, SameDatesAreOrderedByIdWhateverTheirOrderBefore) {
    CommentThread t("T", NodeID(1, 1), std::nullopt, {}, {}, {}, false, {"b", "b"});
    t.messages = {person("c", "", 5), person("a", "", 5), person("b", "", 1)};
    const CommentThread self = t.merged(t, true);
    std::vector<std::string> ids;
    for (const auto& m : self.messages)
        ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(self.handled, std::vector<std::string>{"b"});
}

struct Canvas {
    Document doc;
    NodeID page = doc.pages().front();
    NodeID frame(Rect r, NodeKind kind = NodeKind::frame, bool visible = true) {
        return doc.create(kind, std::nullopt, page, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(r.origin.x, r.origin.y);
            n.size = r.size;
            n.visible = visible;
        });
    }
};

TEST(CommentPins, AnchorsAreVisibleTopLevelFrameLikeLayers) {
    Canvas c;
    const NodeID under = c.frame({{0, 0}, {100, 100}});
    const NodeID over = c.frame({{50, 0}, {100, 100}});
    c.frame({{300, 0}, {50, 50}}, NodeKind::frame, false);
    c.frame({{400, 0}, {50, 50}}, NodeKind::rectangle);
    c.doc.create(NodeKind::frame, std::nullopt, under, std::nullopt, [](Node& n) { n.size = {10, 10}; });
    struct Case {
        const char* name;
        Point at;
        std::optional<NodeID> anchor;
    };
    const std::vector<Case> cases{
        {"left and top edge", {0, 0}, under},
        {"inside a nested frame: the top-level one", {5, 5}, under},
        {"overlap: the later child", {60, 10}, over},
        {"right edge", {150, 10}, std::nullopt},
        {"bottom edge", {10, 100}, std::nullopt},
        {"hidden frame", {310, 10}, std::nullopt},
        {"rectangle", {410, 10}, std::nullopt},
        {"empty page", {1000, 1000}, std::nullopt},
    };
    for (const Case& k : cases)
        EXPECT_EQ(commentAnchor(c.doc, k.at, c.page), k.anchor) << k.name;
    EXPECT_EQ(commentAnchor(c.doc, {0, 0}, NodeID(9, 9)), std::nullopt);
}

TEST(CommentPins, RotatedFramesAreTestedInTheirOwnCoordinates) {
    Canvas c;
    const NodeID f = c.frame({{0, 0}, {100, 100}});
    c.doc.mutate(f, [](Node& n) { n.setRotation(std::numbers::pi / 4); });
    const Rect bounds = c.doc.absoluteBounds(f);
    // A corner of the axis-aligned bounds lies outside the turned box.
    EXPECT_EQ(commentAnchor(c.doc, {bounds.origin.x + 1, bounds.origin.y + 1}, c.page), std::nullopt);
    EXPECT_EQ(commentAnchor(
                  c.doc, {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2},
                  c.page),
              f);
}

TEST(CommentPins, PinsFollowTheirAnchor) {
    Canvas c;
    const NodeID f = c.frame({{10, 10}, {100, 100}});
    const std::string id = addComment(c.doc, {20, 30}, c.page, person("m", "hi"));
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << id;
    const CommentThread& t = c.doc.comments.at(id);
    EXPECT_EQ(t.anchor, f);
    EXPECT_EQ(t.offset, (Point{10, 20}));
    EXPECT_EQ(t.messages.size(), 1u);

    c.doc.mutate(f, [](Node& n) { n.setX(110); });
    EXPECT_EQ(pinPoint(c.doc, c.doc.comments.at(id)), (Point{120, 30}));
    const NodeID other = c.doc.addPage("Other");
    c.doc.move(f, other, std::nullopt);
    EXPECT_EQ(pinPoint(c.doc, c.doc.comments.at(id)), (Point{20, 30}));
    c.doc.remove(f);
    EXPECT_EQ(pinPoint(c.doc, c.doc.comments.at(id)), (Point{20, 30}));

    const std::string free = addComment(c.doc, {500, 500}, c.page, person("m", "hi"));
    EXPECT_EQ(c.doc.comments.at(free).anchor, std::nullopt);
    EXPECT_EQ(c.doc.comments.at(free).offset, (Point{500, 500}));
}

TEST(CommentPins, MovingAPinReattachesIt) {
    Canvas c;
    const NodeID f = c.frame({{0, 0}, {100, 100}});
    const std::string id = addComment(c.doc, {500, 500}, c.page, person("m", "hi"));
    moveComment(c.doc, id, {40, 50});
    EXPECT_EQ(c.doc.comments.at(id).anchor, f);
    EXPECT_EQ(c.doc.comments.at(id).point, (Point{40, 50}));
    moveComment(c.doc, id, {400, 500});
    EXPECT_EQ(c.doc.comments.at(id).anchor, std::nullopt);
    EXPECT_EQ(c.doc.comments.at(id).offset, (Point{400, 500}));

    const auto before = c.doc.comments;
    moveComment(c.doc, "NOPE", {1, 1});
    reply(c.doc, "NOPE", person("x", "hi"));
    EXPECT_EQ(c.doc.comments, before);
}

TEST(CommentPins, AgentAnswersSettleTheirOpenMentions) {
    Canvas c;
    const std::string id = addComment(c.doc, {0, 0}, c.page, person("1", "@claude look"));
    reply(c.doc, id, person("2", "@Claude and this"));
    reply(c.doc, id, agent("3", "working", true));
    EXPECT_TRUE(c.doc.comments.at(id).handled.empty()) << "a progress note answers nothing";
    reply(c.doc, id, agent("4", "done"));
    EXPECT_EQ(c.doc.comments.at(id).handled, (std::vector<std::string>{"1", "2"}));
    reply(c.doc, id, person("5", "@claude again"));
    EXPECT_EQ(c.doc.comments.at(id).openMentions("claude").size(), 1u);
    CommentMessage nameless = agent("6", "?");
    nameless.authorID = ":::";
    reply(c.doc, id, nameless);
    EXPECT_EQ(c.doc.comments.at(id).handled.size(), 2u);
    reply(c.doc, id, agent("7", "done again"));
    EXPECT_EQ(c.doc.comments.at(id).handled, (std::vector<std::string>{"1", "2", "5"}));
    EXPECT_EQ(c.doc.comments.at(id).messages.size(), 7u);
}

TEST(CommentPins, PageListingOrder) {
    Canvas c;
    const NodeID other = c.doc.addPage("Other");
    c.doc.comments["B"] = CommentThread("B", c.page, std::nullopt, {}, {}, {person("m", "", 5)}, true, {});
    c.doc.comments["A"] = CommentThread("A", c.page, std::nullopt, {}, {}, {person("m", "", 5)}, false, {});
    c.doc.comments["Z"] = CommentThread("Z", c.page, std::nullopt, {}, {}, {}, false, {});
    c.doc.comments["E"] =
        CommentThread("E", c.page, std::nullopt, {}, {}, {person("m", "", -1e9)}, false, {});
    c.doc.comments["O"] = CommentThread("O", other, std::nullopt, {}, {}, {}, false, {});
    std::vector<std::string> ids;
    for (const CommentThread& t : comments(c.doc, c.page))
        ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"Z", "E", "A", "B"}));
    EXPECT_TRUE(comments(c.doc, NodeID(9, 9)).empty());
}

} // namespace commentstest
} // namespace pelto
