#include "core/document/styles/Comments.h"
#include "core/document/styles/Styles.h"
#include "core/document/styles/Variables.h"

#include <gtest/gtest.h>

namespace pelto {
namespace documentcopytest {

// The editor copies the whole document at every step, so a copy must share every table until one
// side writes it, and a write must never show in the other copy.
TEST(DocumentCopy, CopiesShareEveryTableUntilOneSideWrites) {
    Document doc;
    const std::string collection = addCollection(doc, "Theme");
    const std::string variable =
        *addVariable(doc, "gap", collection, VariableType::number, VariableValue::makeNumber(4));
    const std::string style = addStyle(doc, Style("S:1", StyleKind::paint, "Brand"));
    const std::string thread = addComment(doc, {10, 10}, doc.pages().front(), CommentMessage{});
    doc.addImage(std::vector<std::uint8_t>{1, 2, 3});

    Document copy = doc;
    EXPECT_TRUE(copy.styles.sharesStorageWith(doc.styles));
    EXPECT_TRUE(copy.variables.sharesStorageWith(doc.variables));
    EXPECT_TRUE(copy.collections.sharesStorageWith(doc.collections));
    EXPECT_TRUE(copy.comments.sharesStorageWith(doc.comments));
    EXPECT_TRUE(copy.images().sharesStorageWith(doc.images()));

    // Reads through a non-const document never detach.
    EXPECT_TRUE(copy.styles.contains(style));
    EXPECT_NE(copy.variables.find(variable), copy.variables.end());
    EXPECT_TRUE(copy.variables.sharesStorageWith(doc.variables));

    setVariableValue(copy, variable, doc.collections.front().defaultMode, VariableValue::makeNumber(8));
    EXPECT_FALSE(copy.variables.sharesStorageWith(doc.variables));
    EXPECT_EQ(Variables::resolveNumber(doc, variable, {}), 4);
    EXPECT_EQ(Variables::resolveNumber(copy, variable, {}), 8);
    EXPECT_TRUE(copy.styles.sharesStorageWith(doc.styles)) << "only the written table detaches";

    removeStyle(copy, style);
    moveComment(copy, thread, {50, 50});
    removeCollection(copy, collection);
    EXPECT_TRUE(doc.styles.contains(style));
    EXPECT_EQ(doc.comments.at(thread).point.x, 10);
    EXPECT_EQ(doc.collections.size(), 1u);
    EXPECT_TRUE(doc.variables.contains(variable));
}

TEST(DocumentCopy, UpdatingAStyleWritesOnlyTheCopy) {
    Document doc;
    const std::string style = addStyle(doc, Style("S:1", StyleKind::paint, "Brand"));
    Document copy = doc;
    updateStyle(copy, style, [](Style& s) { s.name = "Renamed"; });
    EXPECT_EQ(doc.styles.at(style).name, "Brand");
    EXPECT_EQ(copy.styles.at(style).name, "Renamed");
}

} // namespace documentcopytest
} // namespace pelto
