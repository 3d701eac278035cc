// A program that ends while its canvas still draws must end cleanly: queued tiles are dropped, the
// tiles being drawn finish, and nothing they use is destroyed under them. The fault showed in about
// one end in ten, so the check ends the program many times over.

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pelto::quitwhiledrawingtest {

TEST(QuitWhileDrawing, EveryEndWithTilesQueuedExitsCleanly) {
    constexpr int ends = 200;
    const int atOnce = std::max(2, static_cast<int>(std::thread::hardware_concurrency()) / 2);
    int started = 0;
    int clean = 0;
    std::vector<std::string> failures;
    while (started < ends) {
        std::vector<std::unique_ptr<QProcess>> batch;
        for (int i = 0; i < atOnce && started < ends; ++i, ++started) {
            auto child = std::make_unique<QProcess>();
            child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child->start(QStringLiteral(PELTO_QUIT_WHILE_DRAWING), {});
            batch.push_back(std::move(child));
        }
        for (const auto& child : batch) {
            // A hang shows as a child still running after two minutes: it is killed and counted.
            // (waitForFinished also answers false for a child that crashed, which is not a hang.)
            child->waitForFinished(120'000);
            const bool hung = child->state() != QProcess::NotRunning;
            if (hung) {
                child->kill();
                child->waitForFinished();
            }
            if (!hung && child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0)
                ++clean;
            else
                failures.push_back(hung ? "hung"
                                   : child->exitStatus() == QProcess::CrashExit
                                       ? "crashed"
                                       : "exit " + std::to_string(child->exitCode()));
        }
    }
    EXPECT_EQ(clean, ends) << "first failure: " << (failures.empty() ? "" : failures.front());
}

} // namespace pelto::quitwhiledrawingtest
