// The installation's token file: made once with owner-only access, then kept.

#include "mcp/AccessToken.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace accesstokentest {

using namespace pelto;

TEST(AccessToken, IsMadeOnceWithOwnerOnlyAccessAndKept) {
    QTemporaryDir dir;
    const std::string file = (dir.path() + "/pelto/mcp-token").toStdString();
    EXPECT_EQ(AccessToken::load(file), std::nullopt);
    const std::optional<std::string> made = AccessToken::loadOrCreate(file);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), 64u);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(AccessToken::loadOrCreate(file), made);
    EXPECT_EQ(AccessToken::load(file), made);
    // Another installation's token differs.
    QTemporaryDir other;
    EXPECT_NE(AccessToken::loadOrCreate((other.path() + "/t").toStdString()), made);
    // A file that holds no token is replaced by a fresh one.
    QFile broken(QString::fromStdString(file));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("short\n");
    broken.close();
    EXPECT_EQ(AccessToken::load(file), std::nullopt);
    const std::optional<std::string> fresh = AccessToken::loadOrCreate(file);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, made);
}

} // namespace accesstokentest
