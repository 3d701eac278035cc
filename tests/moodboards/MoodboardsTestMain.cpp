// The moodboard tests hop from worker threads to the main thread through Qt's event loop, and the
// folder search looks through the home folder: each run gets a home of its own.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (home.isValid())
        setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PeltoTests"));
    QCoreApplication::setApplicationName(QStringLiteral("moodboards"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
