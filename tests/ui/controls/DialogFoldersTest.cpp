// Where the file dialogs open: the last answer of their kind in this run, else the desktop's folder of
// the kind, never the process's working folder.

#include "ui/controls/DialogFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dialogfolderstest {

using namespace pelto;
using Kind = DialogFolders::Kind;

TEST(DialogFolders, DialogsOpenWhereTheLastOfTheirKindWasAnswered) {
    const QString home = QDir::homePath();
    EXPECT_NE(DialogFolders::start(Kind::places), QDir::currentPath()) << "never the working folder";
    EXPECT_EQ(DialogFolders::start(Kind::places), home);
    QDir(home).mkpath(QStringLiteral("Pictures"));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    EXPECT_EQ(DialogFolders::start(Kind::pictures), QFileInfo(pictures).isDir() ? pictures : home);

    QTemporaryDir trip;
    const QString photo = trip.filePath(QStringLiteral("beach.png"));
    QFile(photo).open(QIODevice::WriteOnly);
    DialogFolders::remember(Kind::pictures, photo);
    EXPECT_EQ(DialogFolders::start(Kind::pictures), trip.path()) << "a file: its folder";
    DialogFolders::remember(Kind::pictures, QString());
    EXPECT_EQ(DialogFolders::start(Kind::pictures), trip.path()) << "a cancelled dialog changes nothing";
    EXPECT_NE(DialogFolders::start(Kind::documents), trip.path()) << "each kind remembers its own";
    EXPECT_EQ(DialogFolders::proposed(Kind::pictures, QStringLiteral("Untitled.pelt")),
              QDir(trip.path()).filePath(QStringLiteral("Untitled.pelt")));

    QTemporaryDir exports;
    DialogFolders::remember(Kind::documents, exports.path());
    EXPECT_EQ(DialogFolders::start(Kind::documents), exports.path()) << "a folder: itself";
    const QString gone = exports.path();
    exports.remove();
    EXPECT_NE(DialogFolders::start(Kind::documents), gone) << "a folder since removed is not offered";
}

} // namespace dialogfolderstest
