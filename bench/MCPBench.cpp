// The MCP server: a get_tree call on a 3,000-layer document through the endpoint alone; requests per
// second over one keep-alive loopback connection; and the latency of one call while 50 other clients
// keep reading. The server, its host and the editor run on a thread of their own, as the main thread
// of the program would; the measuring client blocks on its socket.

#include "base/Slab.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QElapsedTimer>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

using namespace pelto;

const std::string token(64, 'b');

Document layers(int count) {
    Document doc;
    const NodeID page = doc.pages().front();
    NodeID parent = page;
    for (int i = 0; i < count; ++i) {
        // Frames of 30 rectangles each, so the tree has depth as well as breadth.
        if (i % 31 == 0)
            parent =
                doc.create(NodeKind::frame, "Frame " + std::to_string(i), page, std::nullopt, [](Node& n) {
                    n.size = {300, 300};
                });
        else
            doc.create(NodeKind::rectangle, "Layer " + std::to_string(i), parent, std::nullopt, [i](Node& n) {
                n.setX(i % 10 * 10.0);
                n.size = {8, 8};
            });
    }
    (void)doc.takeChanges();
    return doc;
}

const QByteArray getTree =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_tree","arguments":{"depth":12}}})";
const QByteArray findNodes =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"find_nodes","arguments":{"name":"layer 1"}}})";

QByteArray post(const QByteArray& body) {
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
           QByteArray::fromStdString(token) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

void ensureApp() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench_mcp";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// The host with one editor, on a thread of its own.
struct ServerThread {
    QThread thread;
    QObject* owner = nullptr;
    Editor* editor = nullptr;
    MCPHost* host = nullptr;
    std::uint16_t port = 0;
    explicit ServerThread(int layerCount) {
        ensureApp();
        thread.start();
        owner = new QObject;
        owner->moveToThread(&thread);
        QMetaObject::invokeMethod(
            owner,
            [this, layerCount] {
                editor = new Editor(layers(layerCount), EditorClock::system(), owner);
                host = new MCPHost(nullptr, owner);
                host->documents = [this] { return std::vector<Editor*>{editor}; };
                host->activeDocument = [this] { return editor; };
                host->start(std::uint16_t(0), token);
                port = host->listeningPort();
            },
            Qt::BlockingQueuedConnection);
    }
    // A heartbeat on the server's thread: the longest gap between two beats is how long the
    // window would have been frozen ("wall"), and the thread's own processor time in that gap how much
    // of it was the server's work rather than the machine's load ("cpu"). `atTool` takes both, the gap
    // still open included, when a tool asks for its document: the freeze before the tool runs.
    struct Gaps {
        qint64 wall = 0, cpu = 0;
    };
    struct Beat {
        qint64 wall = 0, cpu = 0;
    };
    static qint64 threadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }
    std::mutex gapLock;
    Gaps longest, atTool;
    Beat last;
    QElapsedTimer wallClock;
    Gaps openGaps() {
        const qint64 wall = wallClock.nsecsElapsed(), cpu = threadCpuNs();
        return {std::max(longest.wall, last.wall ? wall - last.wall : 0),
                std::max(longest.cpu, last.wall ? cpu - last.cpu : 0)};
    }
    void resetGaps() {
        const std::lock_guard guard(gapLock);
        longest = atTool = {};
    }
    std::pair<Gaps, Gaps> gaps() {
        const std::lock_guard guard(gapLock);
        return {longest, atTool};
    }
    // The beat is a posted call that posts the next one: a timer would not do, as Qt runs timers that
    // have fired at idle priority, after every other waiting event, so a stream of short events would
    // read as one long freeze. Posted calls take their turn with socket reads and paints.
    std::atomic<bool> beating = false;
    void beat() {
        {
            const std::lock_guard guard(gapLock);
            longest = openGaps();
            last = {wallClock.nsecsElapsed(), threadCpuNs()};
        }
        if (beating)
            QMetaObject::invokeMethod(owner, [this] { beat(); }, Qt::QueuedConnection);
    }
    void startHeartbeat() {
        QMetaObject::invokeMethod(
            owner,
            [this] {
                wallClock.start();
                beating = true;
                beat();
                host->activeDocument = [this] {
                    const std::lock_guard guard(gapLock);
                    atTool = openGaps();
                    return editor;
                };
            },
            Qt::BlockingQueuedConnection);
    }
    void stopHeartbeat() { beating = false; }
    ~ServerThread() {
        QMetaObject::invokeMethod(
            owner, [this] { delete owner; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// Sends one request and blocks until its whole answer is in.
bool roundTrip(QTcpSocket& socket, const QByteArray& request) {
    socket.write(request);
    QByteArray buffer;
    for (;;) {
        if (!socket.waitForReadyRead(30000))
            return false;
        buffer += socket.readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        const qsizetype at = buffer.indexOf("Content-Length: ");
        const qsizetype length = buffer.mid(at + 16, buffer.indexOf("\r\n", at) - at - 16).toLongLong();
        if (buffer.size() >= end + 4 + length)
            return true;
    }
}

void BM_GetTreeCall(benchmark::State& state) {
    ensureApp();
    Editor editor(layers(3000), std::make_shared<FakeClock>());
    MCPHost host;
    host.documents = [&] { return std::vector<Editor*>{&editor}; };
    host.activeDocument = [&] { return &editor; };
    std::size_t bytes = 0;
    for (auto _ : state) {
        host.endpoint().handle(getTree, [&](std::optional<QByteArray> answer) { bytes = answer->size(); });
    }
    state.counters["answerBytes"] = double(bytes);
}
BENCHMARK(BM_GetTreeCall)->Unit(benchmark::kMillisecond);

// One create_nodes call making 1,000 layers (frames of text and rectangles with fills, corner radii
// and auto layout) on an empty page: the layer forms, the tree writes, the editor's settle with
// layout, the undo record and the answer describing the new layers.
void BM_CreateThousandLayers(benchmark::State& state) {
    ensureApp();
    Json nodes = Json::array();
    for (int i = 0; i < 100; ++i) {
        Json children = Json::array();
        for (int j = 0; j < 9; ++j)
            children.push_back(j % 3 == 0 ? Json{{"type", "text"}, {"text", "Label"}, {"fontSize", 14}}
                                          : Json{{"type", "rectangle"},
                                                 {"width", 40},
                                                 {"height", 20},
                                                 {"fill", "#3366FF"},
                                                 {"cornerRadius", 4}});
        nodes.push_back({{"type", "frame"},
                         {"name", "Card " + std::to_string(i)},
                         {"layout", {{"mode", "vertical"}, {"gap", 8}, {"padding", 12}}},
                         {"children", std::move(children)}});
    }
    const Args args(Json{{"nodes", std::move(nodes)}});
    std::size_t created = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Editor editor(Document(), std::make_shared<FakeClock>());
        MCPHost host;
        host.documents = [&] { return std::vector<Editor*>{&editor}; };
        host.activeDocument = [&] { return &editor; };
        state.ResumeTiming();
        host.endpoint().toolbox().call("create_nodes", args, 0,
                                       [&](ToolResult r) { created = r.isError ? 0 : 1; });
        created = std::size_t(editor.document().nodeCount());
    }
    state.counters["layers"] = double(created);
}
BENCHMARK(BM_CreateThousandLayers)->Unit(benchmark::kMillisecond);

// An agent's create_nodes of many layers in one call: frames of nine text and rectangle layers each, on
// an empty page. Anchors: the same call at 1,000 layers (100,000 must cost at most 100 times as much:
// linear), 0.3 s for the undo and for the redo of the whole call, and the memory the same layers hold in
// a document opened from their file ("fileHeapMB"; the editor's document after the call, with its undo
// record, may hold at most twice as much, "heapMB"). Memory is counted as the bytes live through `new`
// and in slabs, not read from the heap, whose figures depend on what earlier frees left behind.
Json createRequestNodes(std::int64_t layers) {
    Json nodes = Json::array();
    for (std::int64_t i = 0; i < layers / 10; ++i) {
        Json children = Json::array();
        for (int j = 0; j < 9; ++j)
            children.push_back(j % 3 == 0 ? Json{{"type", "text"}, {"text", "Label"}, {"fontSize", 14}}
                                          : Json{{"type", "rectangle"},
                                                 {"width", 40},
                                                 {"height", 20},
                                                 {"fill", "#3366FF"},
                                                 {"cornerRadius", 4}});
        nodes.push_back({{"type", "frame"},
                         {"name", "Card " + std::to_string(i)},
                         {"layout", {{"mode", "vertical"}, {"gap", 8}, {"padding", 12}}},
                         {"children", std::move(children)}});
    }
    return nodes;
}

std::atomic<std::int64_t> liveBytes = 0;

// The bytes the program's own allocations hold at the moment: every `new` of the program and of the
// libraries it links is counted, so the figure does not depend on which freed memory the heap happens
// to hand out again, and the slabs a file's layers are read into.
std::size_t heapInUse() {
    return std::size_t(liveBytes.load()) + Slab::bytesInUse();
}

void BM_CreateLayers(benchmark::State& state) {
    ensureApp();
    const Json nodes = createRequestNodes(state.range(0));
    double undoSeconds = 0, redoSeconds = 0, heap = 0, fileHeap = 0;
    std::int64_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Args args(Json{{"nodes", nodes}});
        const std::size_t before = heapInUse();
        auto editor = std::make_unique<Editor>(Document(), std::make_shared<FakeClock>());
        MCPHost host;
        host.documents = [&] { return std::vector<Editor*>{editor.get()}; };
        host.activeDocument = [&] { return editor.get(); };
        bool failed = false;
        state.ResumeTiming();
        host.endpoint().toolbox().call("create_nodes", std::move(args), 0,
                                       [&](ToolResult r) { failed = r.isError; });
        state.PauseTiming();
        if (failed)
            state.SkipWithError("create_nodes failed");
        count = editor->document().nodeCount();
        heap = double(heapInUse() - before) / 1e6;
        const auto timed = [](const std::function<void()>& run) {
            QElapsedTimer clock;
            clock.start();
            run();
            return double(clock.nsecsElapsed()) / 1e9;
        };
        undoSeconds = timed([&] { editor->undo(); });
        redoSeconds = timed([&] { editor->redo(); });
        const std::string file = DocumentFile::encode(editor->document());
        editor.reset();
        const std::size_t beforeOpen = heapInUse();
        {
            const Document opened = DocumentFile::decode(file, {});
            fileHeap = double(heapInUse() - beforeOpen) / 1e6;
        }
        state.ResumeTiming();
    }
    state.counters["layers"] = double(count);
    state.counters["undoS"] = undoSeconds;
    state.counters["redoS"] = redoSeconds;
    state.counters["heapMB"] = heap;
    state.counters["fileHeapMB"] = fileHeap;
}
BENCHMARK(BM_CreateLayers)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CreateLayers)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KeepAliveRequests(benchmark::State& state) {
    ServerThread server(3000);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), server.port);
    socket.waitForConnected();
    const QByteArray request = post(state.range(0) ? getTree : findNodes);
    for (auto _ : state)
        if (!roundTrip(socket, request))
            state.SkipWithError("no answer");
    state.counters["requests/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KeepAliveRequests)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("getTree")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_LatencyWhileFiftyRead(benchmark::State& state) {
    ServerThread server(3000);
    // Fifty readers on a thread of their own, each sending its next find_nodes as soon as the last one
    // is answered, for as long as the measurement runs.
    std::atomic<bool> running = true;
    std::atomic<long> served = 0;
    QThread readers;
    readers.start();
    auto* owner = new QObject;
    owner->moveToThread(&readers);
    QMetaObject::invokeMethod(
        owner,
        [&, owner] {
            for (int i = 0; i < 50; ++i) {
                auto* s = new QTcpSocket(owner);
                auto* pending = new QByteArray;
                QObject::connect(s, &QTcpSocket::connected, s, [s] { s->write(post(findNodes)); });
                QObject::connect(s, &QTcpSocket::readyRead, s, [s, pending, &running, &served] {
                    *pending += s->readAll();
                    const qsizetype end = pending->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const qsizetype at = pending->indexOf("Content-Length: ");
                    const qsizetype length =
                        pending->mid(at + 16, pending->indexOf("\r\n", at) - at - 16).toLongLong();
                    if (pending->size() < end + 4 + length)
                        return;
                    pending->remove(0, end + 4 + length);
                    ++served;
                    if (running)
                        s->write(post(findNodes));
                });
                s->connectToHost(QHostAddress(QHostAddress::LocalHost), server.port);
            }
        },
        Qt::BlockingQueuedConnection);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), server.port);
    socket.waitForConnected();
    const QByteArray request = post(getTree);
    while (served < 50)
        QThread::yieldCurrentThread();
    for (auto _ : state)
        if (!roundTrip(socket, request))
            state.SkipWithError("no answer");
    running = false;
    QMetaObject::invokeMethod(
        owner, [owner] { delete owner; }, Qt::BlockingQueuedConnection);
    readers.quit();
    readers.wait();
    state.counters["readerAnswers"] = double(served.load());
}
BENCHMARK(BM_LatencyWhileFiftyRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// A large request body over loopback while the server's thread keeps a 1 ms heartbeat: the longest
// gap between beats is the freeze of the window the server runs in. Anchor: one frame, 16 ms, which no
// request larger than 1 MB may stall the window for before its tool runs ("stallMs", with the thread's
// own processor time in it, "stallCpuMs"); "wholeMs" is the longest freeze over the whole request, the
// tool, the answer and letting the request go included. Refused bodies never reach a tool: their
// before-tool figures stay 0 and "wholeMs" is the one to read.
// Arg 0: a 2 MB argument of many small values; 1: a 2 MB string; 2: a 50 MB string; 3: 50 MB that is
// not JSON (refused with a parse error); 4: a 1 KB string, the floor the machine's load alone gives.
QByteArray largeBody(int kind) {
    const QByteArray head =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_basic_info","arguments":{"padding":)";
    QByteArray body = head;
    if (kind == 0) {
        body += '[';
        while (body.size() < 2'000'000)
            body += R"({"x":12.5,"y":7,"name":"Layer"},)";
        body += "{}]}}}";
    } else if (kind == 3) {
        body += QByteArray(50'000'000, '[');
    } else {
        body += '"' + QByteArray(kind == 1 ? 2'000'000 : kind == 4 ? 1'000 : 50'000'000, 'a') + "\"}}}";
    }
    return body;
}

void BM_LargeBodyStall(benchmark::State& state) {
    ServerThread server(0);
    server.startHeartbeat();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), server.port);
    socket.waitForConnected();
    const QByteArray request = post(largeBody(int(state.range(0))));
    ServerThread::Gaps whole, beforeTool;
    for (auto _ : state) {
        QThread::msleep(5); // beats resume before the measured request
        server.resetGaps();
        if (!roundTrip(socket, request))
            state.SkipWithError("no answer");
        const auto [all, atTool] = server.gaps();
        whole = {std::max(whole.wall, all.wall), std::max(whole.cpu, all.cpu)};
        beforeTool = {std::max(beforeTool.wall, atTool.wall), std::max(beforeTool.cpu, atTool.cpu)};
    }
    server.stopHeartbeat();
    state.counters["stallMs"] = double(beforeTool.wall) / 1e6;
    state.counters["stallCpuMs"] = double(beforeTool.cpu) / 1e6;
    state.counters["wholeMs"] = double(whole.wall) / 1e6;
    state.counters["wholeCpuMs"] = double(whole.cpu) / 1e6;
    state.counters["bodyMB"] = double(request.size()) / 1e6;
}
BENCHMARK(BM_LargeBodyStall)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->ArgName("kind")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

// Counts what is live for `heapInUse`.
void* operator new(std::size_t bytes) {
    void* memory = std::malloc(bytes ? bytes : 1);
    if (!memory)
        throw std::bad_alloc();
    liveBytes += std::int64_t(malloc_usable_size(memory));
    return memory;
}
void* operator new[](std::size_t bytes) {
    return operator new(bytes);
}
void operator delete(void* memory) noexcept {
    if (memory)
        liveBytes -= std::int64_t(malloc_usable_size(memory));
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    operator delete(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    operator delete(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    operator delete(memory);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    void* memory = std::aligned_alloc(std::max(std::size_t(alignment), sizeof(void*)),
                                      (std::max<std::size_t>(bytes, 1) + std::size_t(alignment) - 1) &
                                          ~(std::size_t(alignment) - 1));
    if (!memory)
        throw std::bad_alloc();
    liveBytes += std::int64_t(malloc_usable_size(memory));
    return memory;
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return operator new(bytes, alignment);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    operator delete(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    operator delete(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    operator delete(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    operator delete(memory);
}

BENCHMARK_MAIN();
