// Byte-level interop: a peer written in Python from the wire tables (interop/peer.py, with
// python3-cryptography) connects to a real link on loopback, exchanges states, pointers and events,
// and has its replayed datagram refused.

#include "cloud/livelink/Keys.h"
#include "cloud/livelink/LiveLink.h"
#include "editor/PresenceState.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>

namespace interoptest {

using namespace pelto;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "pelto_cloud_livelink_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives for the whole test program
}

template <class F> bool waitUntil(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

TEST(LiveInterop, APythonPeerFromTheWireTablesTalksToARealLink) {
    ensureApplication();
    LiveLink::TestSeams seams;
    seams.loopbackPeers = true;
    LiveLink link(1, LiveLink::currentVersion, seams);
    link.mapPorts = false;
    std::vector<PresenceState> states;
    std::vector<livelink::Bytes> events;
    LiveEndpoint own;
    link.onEndpoint = [&](const LiveEndpoint& e) { own = e; };
    link.onState = [&](std::uint32_t from, const PresenceState& s) {
        if (from == 7)
            states.push_back(s);
    };
    link.onMessage = [&](std::uint32_t, std::uint8_t kind, const livelink::Bytes& p) {
        if (kind == 2)
            events.push_back(p);
    };
    link.start();
    ASSERT_TRUE(waitUntil([&] { return !own.candidates.empty(); }));

    QProcess peer;
    std::vector<QJsonObject> lines;
    QObject::connect(&peer, &QProcess::readyReadStandardOutput, [&] {
        while (peer.canReadLine())
            lines.push_back(QJsonDocument::fromJson(peer.readLine()).object());
    });
    peer.start(QStringLiteral("python3"),
               {QStringLiteral(LIVELINK_TEST_DIR "/interop/peer.py"), QStringLiteral("7"),
                QStringLiteral("1"), QString::fromStdString(std::string(livelink::keyLabel)),
                QString::fromStdString(std::string(livelink::routeLabel))});
    ASSERT_TRUE(peer.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return !lines.empty(); })) << peer.readAllStandardError().toStdString();
    const std::string peerKey = lines[0]["key"].toString().toStdString();
    const int peerPort = lines[0]["port"].toInt();
    const QJsonObject mine{{"key", QString::fromStdString(link.initialEndpoint().key)},
                           {"port", int(link.listeningPort())}};
    peer.write(QJsonDocument(mine).toJson(QJsonDocument::Compact) + "\n");

    PresenceState ada;
    ada.name = "Ada";
    ada.page = NodeID(5);
    ada.selection = {NodeID(2)};
    link.update(ada);
    link.setRemote(7, LiveEndpoint{peerKey, {"127.0.0.1#" + std::to_string(peerPort)}, 2, 1}, false);

    ASSERT_TRUE(waitUntil([&] { return !states.empty() && states.back().name == "Py done"; }))
        << peer.readAllStandardError().toStdString();
    // Its first state, then that state with the pointer's cursor and view; the replay of the first
    // state is refused, so "Py" comes exactly twice.
    int py = 0;
    for (const auto& s : states)
        py += s.name == "Py";
    EXPECT_EQ(py, 2);
    const auto withPointer =
        std::find_if(states.begin(), states.end(), [](const auto& s) { return s.cursor.has_value(); });
    ASSERT_NE(withPointer, states.end());
    EXPECT_EQ(withPointer->cursor, (Point{11, 22}));
    EXPECT_EQ(withPointer->view, (ViewState{{0, 0}, 1, {800, 600}}));
    EXPECT_EQ(withPointer->page, NodeID(5));
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events.size(), 1u) << "the event's second copy is a repeat";
    EXPECT_EQ(std::string(events[0].begin(), events[0].end()), "batch-1");

    // The link's own state and pointer as the peer read them.
    PresenceState moved = ada;
    moved.cursor = Point{3, 4};
    link.update(moved);
    const auto got = [&](const char* what) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const QJsonObject& o) { return o["got"] == what; });
    };
    ASSERT_TRUE(waitUntil([&] { return got("state") != lines.end() && got("pointer") != lines.end(); }));
    const QJsonObject state = (*got("state"))["state"].toObject();
    EXPECT_EQ(state["name"].toString(), "Ada");
    EXPECT_TRUE(state.contains("e"));
    EXPECT_FALSE(state.contains("live"));
    EXPECT_EQ((*got("pointer"))["size"].toInt(), 18);

    peer.closeWriteChannel();
    peer.waitForFinished(5000);
    link.stop();
}

} // namespace interoptest
