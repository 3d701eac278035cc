#include "ui/home/HomeSnapshot.h"

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "editor/EditorClock.h"
#include "services/SettingsStore.h"
#include "ui/controls/Cards.h"
#include "ui/home/HomeItemsView.h"
#include "ui/home/HomeStore.h"
#include "ui/home/HomeThumbnails.h"
#include "ui/home/HomeView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPalette>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <fstream>

namespace fs = std::filesystem;

namespace pelto {
namespace {

void setDates(const fs::path& path, double secondsAgo) {
    std::error_code error;
    const auto when =
        fs::file_time_type::clock::now() - std::chrono::seconds(static_cast<long long>(secondsAgo));
    fs::last_write_time(path, when, error);
}

QPalette paletteFor(bool dark) {
    QPalette palette;
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x22, 0x22, 0x22));
        palette.setColor(QPalette::WindowText, QColor(0xF7, 0xF7, 0xF7));
        palette.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
        palette.setColor(QPalette::Text, QColor(0xF7, 0xF7, 0xF7));
        palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
        palette.setColor(QPalette::ButtonText, QColor(0xF7, 0xF7, 0xF7));
    } else {
        palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xFF));
        palette.setColor(QPalette::WindowText, QColor(0x22, 0x22, 0x22));
    }
    return palette;
}

/// Lets listings and thumbnails finish (at most 5 s), then a little more for the last redraws.
void settle(const HomeStore& store, const HomeThumbnails& thumbnails) {
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 100);
        if (!store.isLoading() && thumbnails.jobCount() == 0) {
            break;
        }
    }
    QDeadlineTimer extra(300);
    while (!extra.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

} // namespace

Document HomeSnapshot::sample(int n, const std::string& name) {
    Document doc;
    doc.name = name;
    const NodeID page = doc.pages().front();
    const bool dark = n % 3 == 1;
    const double hue = static_cast<double>((37 * n) % 100) / 100;
    doc.mutate(page, [&](Node& p) {
        p.background = dark ? RGBA{0.12, 0.12, 0.13, 1} : RGBA{0.96, 0.96, 0.96, 1};
    });
    const auto frac = [](double x) { return x - std::floor(x); };
    for (int i = 0; i <= n % 4; ++i) {
        const NodeID frame = doc.create(NodeKind::frame, std::nullopt, page, std::nullopt, [&](Node& f) {
            f.size = {420, 300};
            f.setFrameOrigin({480.0 * i, 60.0 * (i % 2)});
            f.clipsContent = true;
            f.fills.write() = {Paint::solid(dark ? RGBA{0.2, 0.2, 0.22, 1} : RGBA::white(), 1)};
        });
        doc.create(NodeKind::rectangle, std::nullopt, frame, std::nullopt, [&](Node& r) {
            r.size = {372, 120};
            r.setFrameOrigin({24, 24});
            r.corners = CornerRadii::all(12);
            r.fills.write() = {Paint::solid(RGBA::fromHSB(frac(hue + 0.12 * i), 0.55, 0.95, 1), 1)};
        });
        for (int j = 0; j < 3; ++j) {
            doc.create(NodeKind::ellipse, std::nullopt, frame, std::nullopt, [&](Node& e) {
                e.size = {48, 48};
                e.setFrameOrigin({24.0 + 64 * j, 168});
                e.fills.write() = {Paint::solid(RGBA::fromHSB(frac(hue + 0.3 + 0.1 * j), 0.5, 0.85, 1), 1)};
            });
        }
        doc.create(NodeKind::text, std::nullopt, frame, std::nullopt, [&](Node& t) {
            t.size = {372, 32};
            t.setFrameOrigin({24, 236});
            TextStyle style;
            style.fontFamily = "Inter";
            style.fontStyle = "Bold";
            style.fontSize = 22;
            TextData text(std::u16string(name.begin(), name.end()), style);
            text.autoResize = TextAutoResize::none;
            t.text = Cow<TextData>(std::move(text));
            t.fills.write() = {Paint::solid(dark ? RGBA::white() : RGBA::black(), 1)};
        });
    }
    (void)doc.takeChanges();
    return doc;
}

std::vector<std::string> HomeSnapshot::render(const fs::path& folder, QSize size,
                                              const std::optional<fs::path>& scratch) {
    std::vector<std::string> failures;
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path root =
        (scratch ? *scratch : fs::path(QDir::tempPath().toStdString())) /
        ("PeltoHomeSnapshot-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toStdString());
    const fs::path drafts = root / "Drafts";
    const fs::path client = root / "Client Work";
    fs::create_directories(drafts, error);
    fs::create_directories(client / "Archive", error);

    // The throw-away settings: a file in the temporary tree, or no run at all.
    const fs::path settingsFile = root / "PeltoHomeSnapshot.ini";
    if (!std::ofstream(settingsFile)) {
        fs::remove_all(root, error);
        return {"the throw-away settings file " + settingsFile.string() + " could not be made"};
    }
    {
        SettingsStore settings(settingsFile.string());
        HomeThumbnails thumbnails(root / "thumbnails");
        struct Sample {
            fs::path folder;
            const char* name;
            double secondsAgo;
        };
        std::vector<Sample> samples;
        const char* draftNames[] = {"Landing Page", "Mobile App", "Design System",
                                    "Untitled",     "Icon Set",   "Onboarding Flow"};
        for (int n = 0; n < 6; ++n) {
            samples.push_back({drafts, draftNames[n], (37.0 * n * n + 20) * 60});
        }
        samples.push_back({client, "Brand Guidelines", 4000 * 60});
        samples.push_back({client, "Card Components", 8000 * 60});
        samples.push_back({client, "Pitch Deck", 12000 * 60});
        samples.push_back({client, "Website v2", 16000 * 60});
        samples.push_back({client / "Archive", "Old Concepts", 36000000});
        // The discarded sample lies in a trash of the desktop's layout, with the info file that names
        // where it came from: only such an entry counts as trashed.
        samples.push_back({root / "Trash" / "files", "Discarded", 540000});
        fs::create_directories(root / "Trash" / "files", error);
        fs::create_directories(root / "Trash" / "info", error);
        std::ofstream(root / "Trash" / "info" / "Discarded.pelt.trashinfo")
            << "[Trash Info]\nPath="
            << QUrl::toPercentEncoding(QString::fromStdString((drafts / "Discarded.pelt").string()), "/")
                   .toStdString()
            << "\nDeletionDate=2026-01-01T00:00:00\n";
        std::vector<fs::path> paths;
        for (std::size_t n = 0; n < samples.size(); ++n) {
            const fs::path path = samples[n].folder / (std::string(samples[n].name) + ".pelt");
            paths.push_back(path);
            try {
                const auto data = DocumentFile::containerData(sample(static_cast<int>(n), samples[n].name));
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(data.data()),
                           static_cast<std::streamsize>(data.size()));
                setDates(path, samples[n].secondsAgo);
            } catch (const std::exception&) {
                // A sample that cannot be made is left out.
            }
        }

        HomeStore store(settings, drafts.string(), EditorClock::system());
        store.openHandler = [](const std::string&, bool) {};
        store.addFolder(client.string());
        store.setStarred(client.string(), true, true);
        store.setStarred((drafts / "Design System.pelt").string(), false, true);
        const double now = HomeDates::now();
        for (int k = 10; k >= 0; --k) {
            store.noteOpened(paths[static_cast<std::size_t>(k)].string(), now - 3600.0 * k);
        }
        settings.set("PeltoHomeTrash", SettingData{encodeTrashRecords({{(drafts / "Discarded.pelt").string(),
                                                                        paths[11].string(), now - 7200}})});
        store.pathsChanged({}, std::nullopt);
        store.navigate(HomeLocation::recents());

        struct Screen {
            const char* id;
            std::function<void()> setUp;
        };
        const HomeNotice notice{
            QStringLiteral("email-updates"),
            QStringLiteral("New: email updates about Pelto"),
            QStringLiteral("Get an occasional email about new versions. Optional, and only the "
                           "developer sees your address."),
            QStringLiteral("Sign Up…"),
            QStringLiteral("No Thanks"),
            [] {},
            [] {}};
        const std::vector<Screen> screens{
            {"recents-grid",
             [&] {
                 store.navigate(HomeLocation::recents());
                 store.setViewMode(HomeViewMode::grid);
             }},
            {"folder-grid",
             [&] {
                 store.navigate(HomeLocation::folder(client.string()));
                 store.setViewMode(HomeViewMode::grid);
             }},
            {"drafts-list",
             [&] {
                 store.navigate(HomeLocation::drafts());
                 store.setViewMode(HomeViewMode::list);
             }},
            {"all-folders",
             [&] {
                 store.navigate(HomeLocation::allFolders());
                 store.setViewMode(HomeViewMode::grid);
             }},
            {"trash",
             [&] {
                 store.navigate(HomeLocation::trash());
                 store.setViewMode(HomeViewMode::grid);
             }},
            {"search",
             [&] {
                 store.navigate(HomeLocation::recents());
                 store.setSearchText("card");
             }},
            {"empty-folder",
             [&] { store.navigate(HomeLocation::folder((client / "Archive/Nothing").string())); }},
            {"notice",
             [&] {
                 store.navigate(HomeLocation::recents());
                 store.setViewMode(HomeViewMode::grid);
                 store.setNotice(notice);
             }},
        };
        const QPalette before = QApplication::palette();
        for (const Screen& screen : screens) {
            screen.setUp();
            for (const bool dark : {false, true}) {
                // The appearance is the application's, set before the view is built, as at start-up.
                QApplication::setPalette(paletteFor(dark));
                HomeView view(store, &thumbnails, nullptr);
                // Pictures show at once: a picture caught halfway through its fade would be a pale one.
                view.grid().setMotionClock(nullptr);
                view.list().setMotionClock(nullptr);
                view.setAttribute(Qt::WA_DontShowOnScreen);
                view.resize(size);
                view.show();
                settle(store, thumbnails);
                const fs::path out =
                    folder / ("home-" + std::string(screen.id) + (dark ? "-dark.png" : "-light.png"));
                if (!view.grab().save(QString::fromStdString(out.string()), "PNG")) {
                    failures.push_back("the picture " + out.string() + " could not be written");
                }
            }
            store.setSearchText({});
            store.clearNotice();
        }
        QApplication::setPalette(before);
    }
    fs::remove_all(root, error);
    return failures;
}

} // namespace pelto
