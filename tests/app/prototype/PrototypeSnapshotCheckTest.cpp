// The snapshot check offscreen on a fake clock: it writes thirteen window snapshots and seven device
// pictures, none blank, and says so; a folder it cannot write to makes it fail.

#include "app/prototype/PrototypeSnapshotCheck.h"

#include "editor/EditorClock.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

namespace pelto::prototypesnapshotchecktest {

struct CheckRun {
    std::string output;
    int status = -1;
};

CheckRun runCheck(const std::filesystem::path& folder) {
    auto clock = std::make_shared<FakeClock>();
    std::deque<std::function<void()>> jobs;
    std::ostringstream out;
    CheckRun run;
    {
        PrototypeSnapshotCheck check(
            {folder, clock, [&](std::function<void()> job) { jobs.push_back(std::move(job)); }}, out);
        QObject::connect(&check, &PrototypeSnapshotCheck::finished, [&](int status) { run.status = status; });
        check.start();
        // Every step gives up after 10 s of clock time: the loop ends well within this bound.
        for (int i = 0; i < 10000 && run.status < 0; ++i) {
            clock->advance(0.03);
            while (!jobs.empty()) {
                auto job = std::move(jobs.front());
                jobs.pop_front();
                job();
            }
            QCoreApplication::processEvents();
        }
    }
    run.output = out.str();
    return run;
}

bool blank(const QImage& picture) {
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            if (picture.pixel(x, y) != first)
                return false;
    return true;
}

TEST(PrototypeSnapshotCheck, WritesEverySnapshot) {
    QTemporaryDir root;
    const std::filesystem::path folder = std::filesystem::path(root.path().toStdString()) / "shots";
    const CheckRun run = runCheck(folder);
    EXPECT_EQ(run.status, 0) << run.output;
    std::size_t wrote = 0;
    for (std::size_t at = run.output.find("prototype-snapshot: wrote "); at != std::string::npos;
         at = run.output.find("prototype-snapshot: wrote ", at + 1))
        ++wrote;
    EXPECT_EQ(wrote, 13u) << run.output;
    EXPECT_NE(run.output.find("prototype-snapshot: done"), std::string::npos);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        const QImage picture(QString::fromStdString(entry.path().string()));
        ASSERT_FALSE(picture.isNull()) << entry.path();
        const std::string name = entry.path().filename().string();
        if (name != "01-preview-loading.png" && name != "05-present-loading.png") {
            EXPECT_FALSE(blank(picture)) << name;
        }
    }
    EXPECT_EQ(files, 20u);
    EXPECT_EQ(QImage(QString::fromStdString((folder / "09-present-nodevice.png").string())).size(),
              QSize(2880, 1800));
}

TEST(PrototypeSnapshotCheck, AnUnwritableFolderFails) {
    QTemporaryDir root;
    const std::filesystem::path file = std::filesystem::path(root.path().toStdString()) / "plain-file";
    std::ofstream(file) << "not a folder";
    const CheckRun run = runCheck(file / "shots");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("prototype-snapshot: FAIL could not write"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("prototype-snapshot: wrote "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("prototype-snapshot: done"), std::string::npos);
}

TEST(PrototypeSnapshotCheck, TheFolderFollowsTheOption) {
    EXPECT_EQ(PrototypeSnapshotCheck::directory({"pelto", "--prototype-snapshot", "/tmp/x"}),
              std::filesystem::path("/tmp/x"));
    EXPECT_FALSE(PrototypeSnapshotCheck::directory({"pelto", "--prototype-snapshot"}));
    EXPECT_FALSE(PrototypeSnapshotCheck::directory({"pelto"}));
}

} // namespace pelto::prototypesnapshotchecktest
