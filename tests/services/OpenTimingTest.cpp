#include "ServicesFixture.h"

#include "core/document/file/DocumentFile.h"
#include "services/OpenTiming.h"

#include <sstream>

namespace pelto {
namespace opentimingtest {

// The label of a probe line: what follows the duration field and " ms  ".
std::vector<std::string> labels(const std::string& output) {
    std::vector<std::string> out;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        out.push_back(line.size() > 12 && line.compare(7, 5, " ms  ") == 0 ? line.substr(12)
                                                                           : "<" + line + ">");
    return out;
}

TEST(OpenTiming, LineAndSizeFormats) {
    EXPECT_EQ(OpenTiming::line(12.6, "read 2 MB"), "     13 ms  read 2 MB");
    EXPECT_EQ(OpenTiming::line(0.2, "x"), "      0 ms  x");
    EXPECT_EQ(OpenTiming::line(12345678, "x"), "12345678 ms  x");
    EXPECT_EQ(OpenTiming::megabytes(2400000), "2");
    EXPECT_EQ(OpenTiming::megabytes(999999), "0");
}

TEST(OpenTiming, ProbeOfMissingBrokenAndRealFiles) {
    test::TempDir temp;
    std::ostringstream missing;
    OpenTiming::run((temp / "none.pelt").string(), missing);
    EXPECT_EQ(missing.str(), "cannot read " + (temp / "none.pelt").string() + "\n");

    test::writeFile(temp / "text.pelt", "not a document");
    std::ostringstream broken;
    OpenTiming::run((temp / "text.pelt").string(), broken);
    const auto brokenLabels = labels(broken.str());
    EXPECT_EQ(brokenLabels.front(), "read 0 MB");
    EXPECT_EQ(brokenLabels.back(), "<decode failed>");

    Document document;
    document.create(NodeKind::rectangle, "Box", document.pages().front(), std::nullopt, [](Node&) {});
    const auto bytes = DocumentFile::containerData(document);
    test::writeFile(temp / "real.pelt", std::string(bytes.begin(), bytes.end()));
    std::ostringstream real;
    OpenTiming::run((temp / "real.pelt").string(), real);
    const auto realLabels = labels(real.str());
    ASSERT_GE(realLabels.size(), 5u);
    EXPECT_EQ(realLabels.front(), "read 0 MB");
    EXPECT_NE(std::find(realLabels.begin(), realLabels.end(), "whole decode (2 nodes)"), realLabels.end())
        << real.str();
    EXPECT_NE(std::find(realLabels.begin(), realLabels.end(), "editor.load (layout)"), realLabels.end());
    EXPECT_NE(std::find(realLabels.begin(), realLabels.end(), "save in the current format (0 MB)"),
              realLabels.end());
    EXPECT_EQ(realLabels.back(), "current format: whole decode");
}

} // namespace opentimingtest
} // namespace pelto
