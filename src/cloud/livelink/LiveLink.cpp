#include "cloud/livelink/LiveLink.h"

#include "cloud/livelink/GatewayMapper.h"
#include "cloud/livelink/LinkCore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace pelto {

using livelink::LinkCore;

namespace livelinkfile {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void calledOnLinkThread(const char* what) {
    std::fprintf(stderr, "Pelto live link: %s called on the link's own thread\n", what);
    std::abort();
}

} // namespace livelinkfile
using namespace livelinkfile;

// Reaching the link's thread from other threads (the resolver, the port mapper) safely after the
// link is gone: the worker is cleared under the lock before it is deleted.
struct Mailbox {
    std::mutex lock;
    QObject* worker = nullptr;
    void post(std::function<void()> work) {
        const std::lock_guard guard(lock);
        if (worker)
            QMetaObject::invokeMethod(worker, std::move(work), Qt::QueuedConnection);
    }
};

struct LiveLink::Shared {
    QThread thread;
    QObject* worker = nullptr;
    std::unique_ptr<QObject> defaultContext;
    std::unique_ptr<LinkCore> core;
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
    bool manualTicks = false;
    std::function<double()> clock;
    LiveEndpoint initialEndpoint;

    // Link-thread objects, children of the worker.
    QSocketNotifier* notifier = nullptr;
    int notifierFd = -1;
    QTimer* ticker = nullptr;
    QTimer* due = nullptr;

    // After every entry into the core: follow its socket and arm the timer of its next delayed action.
    void settle() {
        if (core->socket() != notifierFd)
            watchSocket();
        if (!due) {
            due = new QTimer(worker);
            due->setSingleShot(true);
            due->setTimerType(Qt::PreciseTimer);
            QObject::connect(due, &QTimer::timeout, worker, [this] {
                core->runDue();
                settle();
            });
        }
        const auto next = core->nextDue();
        if (!next || manualTicks) {
            due->stop();
            return;
        }
        const double ms = std::max(0.0, (*next - clock()) * 1000);
        due->start(static_cast<int>(std::min(std::ceil(ms), 60000.0)));
    }

    void watchSocket() {
        delete notifier;
        notifier = nullptr;
        notifierFd = core->socket();
        if (notifierFd < 0)
            return;
        notifier = new QSocketNotifier(static_cast<qintptr>(notifierFd), QSocketNotifier::Read, worker);
        QObject::connect(notifier, &QSocketNotifier::activated, worker, [this] {
            core->receiveAll();
            settle();
        });
    }

    void closeSocketWatch() {
        delete notifier;
        notifier = nullptr;
        notifierFd = -1;
    }
};

std::optional<LiveLink::StunServer> LiveLink::stunServerFrom(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    StunServer server;
    std::string_view host = text;
    if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        const std::string_view port = text.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const int number = std::stoi(std::string(port));
        if (number < 1 || number > 65535)
            return std::nullopt;
        server.port = std::to_string(number);
    }
    // What reaches the resolver is a plain name: letters, digits, dots, hyphens and underscores.
    const auto nameCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_';
    };
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.' ||
        !std::all_of(host.begin(), host.end(), nameCharacter))
        return std::nullopt;
    server.host = std::string(host);
    return server;
}

LiveLink::LiveLink(std::uint32_t client, int version) : LiveLink(client, version, TestSeams{}) {}

LiveLink::LiveLink(std::uint32_t client, int version, TestSeams seams)
    : client_(client), version_(version), shared_(std::make_shared<Shared>()) {
    Shared& s = *shared_;
    s.manualTicks = static_cast<bool>(seams.clock);
    s.clock = seams.clock ? seams.clock : steadySeconds;
    s.defaultContext = std::make_unique<QObject>();
    callbackContext = s.defaultContext.get();

    livelink::LinkEnvironment env;
    env.now = s.clock;
    env.policy.loopbackPeers = seams.loopbackPeers;
    if (seams.loopbackPeers) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr.s6_addr[10] = 0xFF;
        a.sin6_addr.s6_addr[11] = 0xFF;
        a.sin6_addr.s6_addr[12] = 127;
        a.sin6_addr.s6_addr[15] = 1;
        env.bindAddress = a;
    }
    // Name resolution blocks: it runs on the pool and reports back on the link's thread.
    env.resolve = [mailbox = s.mailbox](std::string host, std::string port,
                                        std::function<void(std::vector<sockaddr_in6>)> done) {
        QThreadPool::globalInstance()->start([mailbox, host, port, done = std::move(done)] {
            auto found = livelink::resolve(host, port);
            mailbox->post([done, found = std::move(found)] { done(found); });
        });
    };
    s.core = std::make_unique<LinkCore>(client, version, std::move(env));
    s.initialEndpoint = s.core->endpoint();

    s.thread.setObjectName(QStringLiteral("pelto.livelink"));
    s.worker = new QObject;
    s.worker->moveToThread(&s.thread);
    s.mailbox->worker = s.worker;
    s.thread.start();
}

LiveLink::~LiveLink() {
    Shared& s = *shared_;
    if (QThread::currentThread() == &s.thread)
        calledOnLinkThread("~LiveLink");
    {
        const std::lock_guard guard(s.mailbox->lock);
        s.mailbox->worker = nullptr;
    }
    QMetaObject::invokeMethod(
        s.worker,
        [&s] {
            s.closeSocketWatch();
            delete s.ticker;
            delete s.due;
            s.ticker = nullptr;
            s.due = nullptr;
            s.core->stop();
            s.core.reset();
        },
        Qt::BlockingQueuedConnection);
    s.thread.quit();
    s.thread.wait();
    delete s.worker;
}

LiveEndpoint LiveLink::initialEndpoint() const {
    return shared_->initialEndpoint;
}

void LiveLink::post(std::function<void(LinkCore&)> work) const {
    Shared* s = shared_.get();
    QMetaObject::invokeMethod(
        s->worker,
        [s, work = std::move(work)] {
            if (!s->core)
                return;
            work(*s->core);
            s->settle();
        },
        Qt::QueuedConnection);
}

void LiveLink::wait(std::function<void(LinkCore&)> work) const {
    Shared* s = shared_.get();
    QMetaObject::invokeMethod(
        s->worker,
        [s, &work] {
            if (!s->core)
                return;
            work(*s->core);
            s->settle();
        },
        Qt::BlockingQueuedConnection);
}

void LiveLink::start() {
    // The owner's callbacks and settings are read here, once; they are set before start.
    Shared* s = shared_.get();
    QObject* context = callbackContext;
    LiveLink* self = this;
    livelink::LinkCallbacks callbacks;
    callbacks.onState = [self, context](std::uint32_t c, const PresenceState& state) {
        if (auto cb = self->onState)
            QMetaObject::invokeMethod(
                context, [cb, c, state] { cb(c, state); }, Qt::QueuedConnection);
    };
    callbacks.onMessage = [self, context](std::uint32_t c, std::uint8_t kind,
                                          const livelink::Bytes& payload) {
        if (auto cb = self->onMessage)
            QMetaObject::invokeMethod(
                context, [cb, c, kind, payload] { cb(c, kind, payload); }, Qt::QueuedConnection);
    };
    callbacks.onConnection = [self, context](std::uint32_t c, bool on) {
        if (auto cb = self->onConnection)
            QMetaObject::invokeMethod(
                context, [cb, c, on] { cb(c, on); }, Qt::QueuedConnection);
    };
    callbacks.onPath = [self, context](std::uint32_t c, const std::optional<LivePath>& p) {
        if (auto cb = self->onPath)
            QMetaObject::invokeMethod(
                context, [cb, c, p] { cb(c, p); }, Qt::QueuedConnection);
    };
    callbacks.onEndpoint = [self, context](const LiveEndpoint& e) {
        if (auto cb = self->onEndpoint)
            QMetaObject::invokeMethod(
                context, [cb, e] { cb(e); }, Qt::QueuedConnection);
    };
    std::optional<livelink::StunServer> stun;
    if (stunServer)
        stun = livelink::StunServer{stunServer->host, stunServer->port};
    auto factory = portMapperFactory;
    if (!factory && mapPorts) {
        const auto mailbox = s->mailbox;
        factory = [mailbox] {
            return livelink::makeGatewayMapper(
                [mailbox](std::function<void()> work) { mailbox->post(std::move(work)); });
        };
    }
    post([s, callbacks = std::move(callbacks), stun, factory](LinkCore& core) mutable {
        core.callbacks = std::move(callbacks);
        core.stunServer = stun;
        if (factory && core.socket() < 0)
            core.setPortMapper(factory());
        if (!core.start())
            return;
        if (!s->manualTicks && !s->ticker) {
            s->ticker = new QTimer(s->worker);
            s->ticker->setTimerType(Qt::PreciseTimer);
            s->ticker->setInterval(250);
            QObject::connect(s->ticker, &QTimer::timeout, s->worker, [s] {
                s->core->tick();
                s->settle();
            });
        }
        if (s->ticker)
            s->ticker->start();
    });
}

void LiveLink::stop() {
    if (QThread::currentThread() == &shared_->thread)
        calledOnLinkThread("stop");
    Shared* s = shared_.get();
    wait([s](LinkCore& core) {
        // The notifier goes before the socket closes, so it never watches a closed descriptor.
        s->closeSocketWatch();
        if (s->ticker)
            s->ticker->stop();
        core.stop();
    });
}

std::uint16_t LiveLink::listeningPort() const {
    if (QThread::currentThread() == &shared_->thread)
        calledOnLinkThread("listeningPort");
    std::uint16_t port = 0;
    wait([&port](LinkCore& core) { port = core.listeningPort(); });
    return port;
}

LiveLink::Counters LiveLink::counters() const {
    if (QThread::currentThread() == &shared_->thread)
        calledOnLinkThread("counters");
    Counters c;
    wait([&c](LinkCore& core) { c = {core.counters().packets, core.counters().bytes}; });
    return c;
}

std::optional<LivePath> LiveLink::path(std::uint32_t to) const {
    if (QThread::currentThread() == &shared_->thread)
        calledOnLinkThread("path(to:)");
    std::optional<LivePath> p;
    wait([&p, to](LinkCore& core) { p = core.path(to); });
    return p;
}

void LiveLink::setRemote(std::uint32_t client, const LiveEndpoint& endpoint, bool guest) {
    post([client, endpoint, guest](LinkCore& core) { core.setRemote(client, endpoint, guest); });
}

void LiveLink::removeRemote(std::uint32_t client) {
    post([client](LinkCore& core) { core.removeRemote(client); });
}

void LiveLink::update(const PresenceState& state) {
    post([state](LinkCore& core) { core.update(state); });
}

void LiveLink::sendPreview(livelink::Bytes data) {
    if (data.size() > maxPayload)
        return;
    post([data = std::move(data)](LinkCore& core) mutable { core.sendPreview(std::move(data)); });
}

void LiveLink::sendEvent(livelink::Bytes data) {
    if (data.size() > maxPayload)
        return;
    post([data = std::move(data)](LinkCore& core) mutable { core.sendEvent(std::move(data)); });
}

void LiveLink::setRelaying(bool on) {
    post([on](LinkCore& core) { core.setRelaying(on); });
}

void LiveLink::networkChanged() {
    post([](LinkCore& core) { core.networkChanged(); });
}

void LiveLink::setBlockedPorts(std::set<std::uint16_t> ports) {
    post([ports = std::move(ports)](LinkCore& core) mutable { core.setBlockedPorts(std::move(ports)); });
}

void LiveLink::tickNow() {
    if (QThread::currentThread() == &shared_->thread)
        calledOnLinkThread("tickNow");
    wait([](LinkCore& core) {
        core.receiveAll();
        core.runDue();
        core.tick();
    });
}

} // namespace pelto
