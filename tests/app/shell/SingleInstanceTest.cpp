// One running application per user: a later launch hands its files to the running one over the local
// socket and ends, and only one process at a time becomes the primary.

#include "app/shell/SingleInstance.h"
#include "core/document/file/DocumentFile.h"
#include "mcp/AccessToken.h"
#include "services/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace pelto::singleinstancetest {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

/// Runs the event loop until `done` holds; the bound only keeps a broken test from hanging.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct Runtime {
    QTemporaryDir folder;
    fs::path path = folder.path().toStdString();
};

/// Hands `arguments` over from another thread (the call blocks until the primary, served by this
/// thread's event loop, answers) and answers what it gave.
bool handOverWhileServing(const fs::path& runtime, const Arguments& arguments) {
    auto sent =
        std::async(std::launch::async, [&] { return SingleInstance::handOver(runtime, arguments, 10000); });
    EXPECT_TRUE(
        spinUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return sent.get();
}

TEST(SingleInstance, APrimaryTakesWhatALaunchHandsOverAndIsTheOnlyOne) {
    Runtime runtime;
    EXPECT_FALSE(SingleInstance::handOver(runtime.path, {"/tmp/a.pelt"}, 1000)) << "nobody listens yet";
    std::unique_ptr<SingleInstance::Primary> primary = SingleInstance::Primary::create(runtime.path);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(SingleInstance::Primary::create(runtime.path), nullptr) << "the lock is held";
    std::vector<Arguments> received;
    QObject::connect(primary.get(), &SingleInstance::Primary::received,
                     [&](const Arguments& arguments) { received.push_back(arguments); });

    const Arguments cases[] = {
        {"/home/me/Logo.pelt", "/home/me/With space and \u00FCml\u00E4ut.pelt"},
        {},
        {"pelto://open?document=7"},
    };
    for (const Arguments& arguments : cases) {
        SCOPED_TRACE(arguments.size());
        received.clear();
        EXPECT_TRUE(handOverWhileServing(runtime.path, arguments));
        ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
        EXPECT_EQ(received.front(), arguments);
    }

    // Once the primary is gone, the next launch becomes the primary.
    primary.reset();
    EXPECT_NE(SingleInstance::Primary::create(runtime.path), nullptr);
}

TEST(SingleInstance, ASocketLeftByAPrimaryThatDiedIsReplaced) {
    Runtime runtime;
    std::ofstream(SingleInstance::socketPath(runtime.path)) << "left over";
    EXPECT_FALSE(SingleInstance::handOver(runtime.path, {}, 1000));
    const auto primary = SingleInstance::Primary::create(runtime.path);
    ASSERT_NE(primary, nullptr);
    EXPECT_TRUE(handOverWhileServing(runtime.path, {"/x.pelt"}));
}

TEST(SingleInstance, OnlyPlainLaunchesHandOverAndFilesGoAbsolute) {
    struct Case {
        const char* name;
        Arguments args;
        bool handsOver;
    };
    const Case cases[] = {
        {"no arguments", {"pelto"}, true},
        {"files", {"pelto", "a.pelt", "/b.pelt"}, true},
        {"a link", {"pelto", "pelto://x"}, true},
        {"a switch", {"pelto", "--selftest", "out"}, false},
        {"a file and a switch", {"pelto", "a.pelt", "--pantest"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SingleInstance::handsOver(c.args), c.handsOver);
    }
    const fs::path here = fs::current_path();
    EXPECT_EQ(
        SingleInstance::absoluteArguments({"a.pelt", "sub/../b.pelt", "/c.pelt", "pelto://open?x=1"}),
        (Arguments{(here / "a.pelt").string(), (here / "b.pelt").string(), "/c.pelt", "pelto://open?x=1"}));
}

// The program itself as the later launch: with a primary running it hands over its file, made
// absolute against its own working folder, and ends at once, without a display, a window or an MCP
// server of its own.
TEST(SingleInstance, ASecondLaunchOfTheProgramHandsItsFileToTheFirst) {
    Runtime runtime;
    const auto primary = SingleInstance::Primary::create(runtime.path);
    ASSERT_NE(primary, nullptr);
    std::vector<Arguments> received;
    QObject::connect(primary.get(), &SingleInstance::Primary::received,
                     [&](const Arguments& arguments) { received.push_back(arguments); });
    QTemporaryDir work;
    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.folder.path());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    launch.setProcessEnvironment(environment);
    launch.setWorkingDirectory(work.path());
    launch.start(QStringLiteral(PELTO_EXECUTABLE), {QStringLiteral("Logo.pelt")});
    ASSERT_TRUE(spinUntil([&] { return launch.state() == QProcess::NotRunning; }));
    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), Arguments{(fs::path(work.path().toStdString()) / "Logo.pelt").string()});
}

/// One request to the MCP server on `port`, answered with the response's body (empty when none came).
QByteArray postMCP(std::uint16_t port, const std::string& token, const QByteArray& body) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write("POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + QByteArray::fromStdString(token) +
                 "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray received;
    while (socket.waitForReadyRead(10000))
        received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : received.mid(end + 4);
}

// Two real launches: the first runs (offscreen, in a home of its own), the second names a file and
// ends; the first shows that file, and one process answers on the one MCP port.
TEST(SingleInstance, TwoLaunchesMakeOneProcessWithTheFileAndOneServer) {
    QTemporaryDir home;
    const fs::path root = home.path().toStdString();
    for (const char* folder : {"config", "data", "cache", "runtime", "work"})
        fs::create_directories(root / folder);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    std::uint16_t port = 0;
    {
        QTcpServer probe; // a port that was just free
        ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
        port = probe.serverPort();
    }
    {
        SettingsStore settings((root / "config" / "Pelto" / "Pelto.conf").string());
        settings.set("PeltoMCPPort", SettingValue(std::int64_t{port}));
    }
    Document document;
    const std::vector<std::uint8_t> bytes = DocumentFile::containerData(document);
    std::ofstream(root / "work" / "Second Launch.pelt", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&](const char* name, const fs::path& value) {
        environment.insert(QString::fromLatin1(name), QString::fromStdString(value.string()));
    };
    set("HOME", root);
    set("XDG_CONFIG_HOME", root / "config");
    set("XDG_DATA_HOME", root / "data");
    set("XDG_CACHE_HOME", root / "cache");
    set("XDG_RUNTIME_DIR", root / "runtime");
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(PELTO_EXECUTABLE), QStringList());
    const std::string tokenFile = (root / "config" / "pelto" / "mcp-token").string();
    ASSERT_TRUE(spinUntil([&] {
        return first.state() == QProcess::NotRunning ||
               (fs::exists(SingleInstance::socketPath(root / "runtime")) && AccessToken::load(tokenFile));
    }));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(QString::fromStdString((root / "work").string()));
    second.start(QStringLiteral(PELTO_EXECUTABLE), {QStringLiteral("Second Launch.pelt")});
    ASSERT_TRUE(spinUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    const std::string token = AccessToken::load(tokenFile).value_or("");
    const QByteArray call =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_basic_info"}})";
    QByteArray answer;
    EXPECT_TRUE(spinUntil([&] {
        answer = postMCP(port, token, call);
        return answer.contains("Second Launch");
    })) << answer.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(20000))
        first.kill();
}

} // namespace pelto::singleinstancetest
