#include "app/EmailServiceChecks.h"

#include "cloud/EmailSubscription.h"
#include "services/SettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>

namespace pelto {

namespace {

/// The sharing account in memory: one record per user.
struct FakeAccount {
    bool online = true;
    bool offered = true;
    std::map<std::string, EmailSubscription::Entry> records;

    EmailSubscription::Cloud cloud(std::string user) {
        EmailSubscription::Cloud c;
        c.available = [] { return true; };
        c.offered = [this] { return offered; };
        c.signedIn = [] { return true; };
        c.userID = [this, user]() -> std::optional<std::string> {
            return online ? std::optional<std::string>(user) : std::nullopt;
        };
        c.fetch = [this](const std::string& u) -> EmailSubscription::FetchAnswer {
            if (!online)
                return {true, std::nullopt};
            const auto found = records.find(u);
            return {false, found == records.end() ? std::nullopt : std::optional(found->second)};
        };
        c.save = [this](const std::string& u, const EmailSubscription::Entry& entry) {
            if (online)
                records[u] = entry;
            return online;
        };
        c.remove = [this](const std::string& u) {
            if (online)
                records.erase(u);
            return online;
        };
        return c;
    }
};

std::unique_ptr<EmailSubscription> service(SettingsStore& settings, EmailSubscription::Cloud cloud) {
    auto made = std::make_unique<EmailSubscription>(settings, std::move(cloud));
    // Every step on the main thread, one turn at a time; retries are left to the checks.
    made->setExecutor([](std::function<void()> work) { QTimer::singleShot(0, qApp, std::move(work)); });
    made->setScheduler([](double, std::function<void()>) {});
    return made;
}

/// Runs `body` and turns the event loop until it says it is done, at most 5 s.
void run(const std::function<void(std::function<void()>)>& body) {
    auto done = std::make_shared<bool>(false);
    body([done] { *done = true; });
    QElapsedTimer clock;
    clock.start();
    while (!*done && clock.elapsed() < 5000) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

double now() {
    return double(QDateTime::currentSecsSinceEpoch());
}

} // namespace

std::vector<std::string> emailServiceChecks() {
    QTemporaryDir folder;
    if (!folder.isValid())
        return {"email: no throw-away settings could be made, so the subscription service was not tried"};
    SettingsStore settings(folder.filePath(QStringLiteral("PeltoEmailCheck.ini")).toStdString());
    FakeAccount account;
    std::vector<std::string> failed;
    const auto expect = [&failed](bool holds, const char* name) {
        if (!holds)
            failed.push_back(std::string("email: ") + name);
    };
    const std::string address = "halvard@example.com";
    const auto record = [&account](const std::string& user) -> std::optional<std::string> {
        const auto found = account.records.find(user);
        return found == account.records.end() ? std::nullopt : std::optional(found->second.email);
    };

    auto first = service(settings, account.cloud("_me"));
    run([&](auto done) {
        first->subscribe(address);
        first->sync(done);
    });
    expect(record("_me") == address && !first->isPending(), "a sign-up reaches the sharing account");
    account.online = false;
    run([&](auto done) {
        first->unsubscribe();
        first->sync(done);
    });
    expect(first->isPending() && !first->entry() && record("_me"), "an unsubscribe offline stays pending");
    first.reset();

    auto second = service(settings, account.cloud("_me"));
    expect(second->isPending() && !second->entry(), "a pending unsubscribe survives a restart");
    account.online = true;
    run([&](auto done) { second->sync(done); });
    expect(!record("_me") && !second->isPending(),
           "the pending unsubscribe deletes the address once the account answers");
    account.records["_me"] = {"other@example.org", now()};
    run([&](auto done) { second->sync(done); });
    expect(second->entry() && second->entry()->email == "other@example.org",
           "a sign-up from another computer shows here");
    account.records.erase("_me");
    run([&](auto done) { second->sync(done); });
    expect(!second->entry(), "an unsubscribe on another computer shows here");
    account.records["_me"] = {"late@example.net", now()};
    run([&](auto done) {
        auto waiting = std::make_shared<int>(2);
        const auto one = [waiting, done] {
            if (--*waiting == 0)
                done();
        };
        second->sync(one);
        second->sync(one);
    });
    expect(second->entry() && second->entry()->email == "late@example.net",
           "a sync asked for while one runs sees the account's answer");
    account.offered = false;
    account.online = false;
    run([&](auto done) {
        second->subscribe("held@example.com");
        second->sync(done);
    });
    account.online = true;
    run([&](auto done) { second->sync(done); });
    expect(second->isPending() && record("_me") == "late@example.net",
           "a build that doesn't offer the sign-up does not save one");
    run([&](auto done) {
        second->unsubscribe();
        second->sync(done);
    });
    expect(!second->isPending() && !record("_me"),
           "a build that doesn't offer the sign-up still unsubscribes");
    account.offered = true;
    account.online = false;
    run([&](auto done) {
        second->subscribe("old-account@example.com");
        second->sync(done);
    });
    second.reset();
    account.online = true;
    auto third = service(settings, account.cloud("_other"));
    run([&](auto done) { third->sync(done); });
    expect(!record("_other") && !third->entry() && !third->isPending(),
           "an account switch drops the old account's pending sign-up");
    return failed;
}

} // namespace pelto
