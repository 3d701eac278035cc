#pragma once

// A world for Home moves: a temporary tree with Drafts, a folder of documents on this computer, a
// configured cloud folder, a settings file, a Home store over them and a mover whose alerts are
// answered from a script and recorded.

#include "editor/EditorClock.h"
#include "services/SettingsStore.h"
#include "services/StorageLocation.h"
#include "ui/home/HomeStore.h"
#include "ui/onboarding/HomeMove.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>

namespace pelto {
inline void PrintTo(const MoveAlert& alert, std::ostream* out) {
    *out << "{\"" << alert.message << "\", \"" << alert.informative << "\", " << alert.buttons.size()
         << " buttons}";
}
} // namespace pelto

namespace pelto::test {

class MoveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = std::filesystem::path(dir.path().toStdString());
        drafts = root / "Drafts";
        // A home of this test's own, so tests run side by side never share a folder of documents; the
        // folder of this computer's documents is the real one inside it, so its sidebar name shows.
        homeBefore = qgetenv("HOME");
        configBefore = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QByteArray::fromStdString((root / "home").string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "home" / ".config").string()));
        local = FileStorage::localFolder();
        ASSERT_EQ(local, root / "home" / "Documents" / "Pelto");
        cloud = root / "cloud";
        cloudDocuments = cloud / "Pelto";
        for (const auto& folder : {drafts, local, cloudDocuments})
            std::filesystem::create_directories(folder);
        settings = std::make_unique<SettingsStore>((root / "settings.ini").string());
        settings->set(std::string(FileStorage::cloudFolderKey), cloud.string());
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root / "data").string()));
        store = std::make_unique<HomeStore>(*settings, drafts.string(), std::make_shared<FakeClock>(),
                                            [](std::function<void()> job) { job(); });
        mover = std::make_unique<HomeMove>(*store, *settings);
        mover->localFolder = local;
        mover->hooks.answer = [this](const MoveAlert& alert) {
            alerts.push_back(alert);
            if (onAlert)
                onAlert(alert);
            if (answers.empty())
                return 0;
            const int next = answers.front();
            answers.pop_front();
            return next;
        };
    }

    void TearDown() override {
        mover.reset();
        store.reset();
        settings.reset();
        qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", homeBefore);
        qputenv("XDG_CONFIG_HOME", configBefore);
    }

    std::filesystem::path write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    /// Asks for a move and serves events until no move is left, as the window goes on doing while
    /// the files move on a worker.
    void moveAndWait(const std::vector<std::string>& paths, const HomeMoveDestination& destination) {
        mover->move(paths, destination);
        waitForMoves();
    }
    void waitForMoves() {
        QElapsedTimer guard; // a hung move fails here, not forever
        guard.start();
        while (mover->pending() > 0 && guard.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(mover->pending(), 0) << "a move never ended";
    }

    /// SHA-256 of every regular file under `folder`, by path relative to it.
    static std::map<std::string, QByteArray> checksums(const std::filesystem::path& folder) {
        std::map<std::string, QByteArray> sums;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            QFile file(QString::fromStdString(entry.path().string()));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            sums[std::filesystem::relative(entry.path(), folder).string()] =
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        }
        return sums;
    }

    static HomeMoveDestination toFolder(const std::filesystem::path& folder) {
        return {HomeMoveDestination::Kind::folder, folder.string()};
    }
    static HomeMoveDestination toCloud() { return {HomeMoveDestination::Kind::iCloudDrive, {}}; }
    static HomeMoveDestination toThisComputer() { return {HomeMoveDestination::Kind::thisMac, {}}; }

    QTemporaryDir dir;
    QByteArray homeBefore, configBefore;
    std::filesystem::path root, drafts, local, cloud, cloudDocuments;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<HomeStore> store;
    std::unique_ptr<HomeMove> mover;
    std::vector<MoveAlert> alerts;
    std::deque<int> answers;
    std::function<void(const MoveAlert&)> onAlert;
};

} // namespace pelto::test
