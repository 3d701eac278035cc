// The progress of a long file operation: its status line, the bar, Stop (once), and the sheet that
// Escape asks to stop but only the caller ends.

#include "ui/controls/InspectorSection.h"
#include "ui/onboarding/StorageProgress.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto {
namespace {

TEST(StorageProgressModel, StatusLines) {
    const struct {
        int done, total;
        const char* current;
        bool stopped;
        const char* status;
    } cases[] = {
        {0, 0, "", false, "Getting ready\u2026"},
        {3, 0, "Poster.pelt", false, "Getting ready\u2026"},
        {5, 12, "Landing Page Redesign.pelt", false, "5 of 12: Landing Page Redesign.pelt"},
        {5, 12, "", false, "5 of 12"},
        {5, 12, "Poster.pelt", true, "Stopping\u2026"},
        {0, 0, "", true, "Stopping\u2026"},
    };
    for (const auto& c : cases) {
        StorageProgress progress("Moving Files");
        progress.setDone(c.done);
        progress.setTotal(c.total);
        progress.setCurrent(c.current);
        if (c.stopped)
            progress.stop();
        EXPECT_EQ(progress.status(), c.status) << c.done << " of " << c.total;
    }
}

TEST(StorageProgressModel, StopRunsItsHandlerOnce) {
    StorageProgress progress("Copying Files to This Computer");
    progress.stop();
    EXPECT_TRUE(progress.stopped()) << "without a handler Stop only marks the progress";
    StorageProgress watched("Copying Files to This Computer");
    int calls = 0;
    watched.onStop = [&] { ++calls; };
    watched.stop();
    watched.stop();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(watched.stopped());
}

TEST(StorageProgressView, FollowsTheModelAndStopDims) {
    StorageProgress progress("Moving Files to the Cloud Folder");
    progress.waiting = "Finding the cloud folder\u2026";
    StorageProgressView view(progress);
    view.show();
    EXPECT_EQ(view.size(), QSize(400, 136));
    EXPECT_EQ(view.statusLabel().text(), QStringLiteral("Finding the cloud folder\u2026"));
    EXPECT_EQ(view.bar().maximum(), 0) << "indeterminate until counted";

    progress.setTotal(12);
    progress.setDone(5);
    progress.setCurrent("Landing Page Redesign.pelt");
    EXPECT_EQ(view.bar().maximum(), 12);
    EXPECT_EQ(view.bar().value(), 5);
    EXPECT_EQ(view.statusLabel().text(), QStringLiteral("5 of 12: Landing Page Redesign.pelt"));

    // A long name is shortened in the middle; the button keeps its place and size.
    const QRect button = view.stopButton().geometry();
    progress.setCurrent(std::string(300, 'n') + ".pelt");
    QCoreApplication::processEvents();
    EXPECT_EQ(view.stopButton().geometry(), button);
    const QString shown = view.statusLabel().text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("5 of 12: nnn"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".pelt"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));

    for (const double ratio : {1.0, 2.0}) {
        QImage picture(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        view.render(&picture);
        QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
        picture.save(QStringLiteral(PELTO_UI_PICTURES "/storage-progress@%1x.png").arg(ratio));
    }

    view.stopButton().trigger();
    EXPECT_TRUE(progress.stopped());
    EXPECT_EQ(view.statusLabel().text(), QStringLiteral("Stopping\u2026"));
    EXPECT_FALSE(view.stopButton().isButtonEnabled());
}

TEST(StorageProgressView, EscapeAsksToStopButOnlyTheCallerEndsTheSheet) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    StorageProgress progress("Copying Files to This Computer");
    int stops = 0;
    progress.onStop = [&] { ++stops; };
    StorageProgressSheet* sheet = StorageProgressSheet::present(progress, &window);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(sheet->isVisible()) << "the work in hand finishes first";
    sheet->end();
    EXPECT_FALSE(sheet->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<StorageProgressSheet*>().isEmpty());
}

} // namespace
} // namespace pelto
