// STUN against a real server: Debian's coturn, started by the test on 127.0.0.1 with a free port and
// stopped at the end. Skipped, with its reason, where coturn is not installed.

#include "LinkMesh.h"

#include <poll.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace coturntest {

using namespace livelinktest;

// A free UDP port on 127.0.0.1 (the socket is closed again; the server takes it a moment later).
std::uint16_t freePort() {
    Socket probe;
    return probe.port;
}

struct Coturn {
    QTemporaryDir dir;
    QProcess process;
    std::uint16_t port = 0;

    bool start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("turnserver"));
        if (program.isEmpty() || !dir.isValid())
            return false;
        port = freePort();
        process.setProgram(program);
        process.setArguments(
            {QStringLiteral("-n"), QStringLiteral("--stun-only"), QStringLiteral("--no-cli"),
             QStringLiteral("--no-tls"), QStringLiteral("--no-dtls"),
             QStringLiteral("--listening-ip=127.0.0.1"), QStringLiteral("--listening-port=%1").arg(port),
             QStringLiteral("--db=%1").arg(dir.filePath(QStringLiteral("turndb"))),
             QStringLiteral("--pidfile=%1").arg(dir.filePath(QStringLiteral("turnserver.pid"))),
             QStringLiteral("--log-file=%1").arg(logFile()), QStringLiteral("--simple-log")});
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        return process.waitForStarted(10000);
    }
    [[nodiscard]] QString logFile() const { return dir.filePath(QStringLiteral("turnserver.log")); }
    [[nodiscard]] std::string log() const {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(no log)");
    }
    void stop() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(10000);
        }
    }
    ~Coturn() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(10000);
        }
    }
};

TEST(LiveCoturn, TheReflexiveCandidateComesFromARealStunServer) {
    Coturn coturn;
    if (!coturn.start())
        GTEST_SKIP() << "coturn (turnserver) is not installed";
    Mesh mesh;
    LinkCore& a = mesh.add(1, 2, nullptr, [&](LinkCore& l) {
        l.stunServer = StunServer{"127.0.0.1", std::to_string(coturn.port)};
    });
    // The server needs a moment to listen: ask again after each quiet wait for an answer. The port
    // was free when chosen, but another program on the machine may take it before the server binds
    // it: a server that stays silent is started again on a fresh port.
    for (int attempt = 0; attempt < 3 && !a.reflexive(); ++attempt) {
        if (attempt > 0) {
            coturn.stop();
            ASSERT_TRUE(coturn.start());
            a.stunServer = StunServer{"127.0.0.1", std::to_string(coturn.port)};
            a.networkChanged();
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!a.reflexive() && std::chrono::steady_clock::now() < end) {
            pollfd p{a.socket(), POLLIN, 0};
            if (::poll(&p, 1, 250) > 0)
                a.receiveAll();
            else
                a.networkChanged();
        }
    }
    ASSERT_TRUE(a.reflexive()) << coturn.log();
    EXPECT_EQ(*a.reflexive(), "127.0.0.1#" + std::to_string(a.listeningPort()));
    EXPECT_EQ(a.endpoint().candidates.size(), 1u) << "the same as the local candidate, listed once";
}

} // namespace coturntest
