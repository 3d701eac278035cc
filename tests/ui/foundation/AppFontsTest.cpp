// Finding the shipped font files: the first folder with any wins; extensions in any case, at any depth.

#include "ui/foundation/AppFonts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace appfontstest {

using namespace pelto;
namespace fs = std::filesystem;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

TEST(AppFonts, FirstFolderWithAFontFileSuppliesAll) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path empty = root / "bundle";
    const fs::path textOnly = root / "text";
    const fs::path source = root / "source";
    const fs::path later = root / "later";
    fs::create_directories(empty);
    touch(textOnly / "README.txt");
    touch(source / "Inter-Regular.TTF");
    touch(source / "faces" / "Inter-Italic.otf");
    touch(source / "notes.txt");
    touch(later / "Other.ttc");

    const std::vector<fs::path> found =
        AppFonts::fontFiles({root / "missing", empty, textOnly, source, later});
    EXPECT_EQ(found,
              (std::vector<fs::path>{source / "Inter-Regular.TTF", source / "faces" / "Inter-Italic.otf"}));
    EXPECT_TRUE(AppFonts::fontFiles({empty, textOnly}).empty());
}

TEST(AppFonts, RegisteringTwiceIsOneRegistration) {
    EXPECT_TRUE(AppFonts::registerFonts()); // the test main sees the shipped Inter
    EXPECT_TRUE(AppFonts::registerFonts());
}

} // namespace appfontstest
