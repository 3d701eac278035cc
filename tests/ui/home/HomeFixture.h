#pragma once

// A Home world of its own: a temporary folder with Drafts, a settings file, a clock that moves only
// when told, and a listing executor whose jobs run when the test says so.

#include "editor/EditorClock.h"
#include "services/SettingsStore.h"
#include "ui/home/HomeStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>

namespace pelto::test {

class HomeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::path(dir.path().toStdString());
        drafts = root / "Drafts";
        std::filesystem::create_directories(drafts);
        settings = std::make_unique<SettingsStore>((root / "settings.ini").string());
        clock = std::make_shared<FakeClock>();
        // The desktop trash and the list of recent files of this test alone.
        dataHome = root / "data";
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dataHome.string()));
    }

    void TearDown() override {
        store.reset();
        settings.reset();
        qunsetenv("XDG_DATA_HOME");
    }

    /// A store over the fixture's settings and Drafts; listings wait in `jobs` until `settle`.
    HomeStore& makeStore() {
        store =
            std::make_unique<HomeStore>(*settings, drafts.string(), clock, [this](std::function<void()> job) {
                jobs.push_back(std::move(job));
            });
        store->hooks.alert = [this](const std::string& message, const std::string&) {
            alerts.push_back(message);
        };
        settle();
        return *store;
    }

    /// Runs every waiting listing in order and delivers the results.
    void settle() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        QCoreApplication::processEvents();
    }

    /// Writes a file (any bytes: listing looks at names only).
    std::filesystem::path touch(const std::filesystem::path& path, const std::string& text = "x") {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }

    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const HomeItem& item : store->items()) {
            out.push_back(item.name);
        }
        return out;
    }

    QTemporaryDir dir;
    std::filesystem::path root, drafts, dataHome;
    std::unique_ptr<SettingsStore> settings;
    std::shared_ptr<FakeClock> clock;
    std::deque<std::function<void()>> jobs;
    std::unique_ptr<HomeStore> store;
    std::vector<std::string> alerts;
};

} // namespace pelto::test
