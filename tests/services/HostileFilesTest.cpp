// Backups, settings and per-user files met with hostile folders: links out of the folder, link loops,
// pipes and folders where files belong, values nested without end. Each case runs in a child process
// under a time limit, so a case that hangs or overflows the stack fails by name; the parent checks
// that nothing outside the case's own folder changed and that the case left a clear log line.

#include "BoundedChild.h"
#include "ServicesFixture.h"

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/ImageAsset.h"
#include "services/BackupFolder.h"
#include "services/Inbox.h"
#include "services/KeySpec.h"
#include "services/OpenTiming.h"
#include "services/Preferences.h"
#include "services/ProfileDirectory.h"
#include "services/ProfilePhoto.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"

#include <QSettings>
#include <QtGlobal>

#include <sys/stat.h>

#include <map>
#include <sstream>

namespace pelto {
namespace hostilefilestest {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// The log of the child, kept by a message handler installed in it.
std::string& childLog() {
    static std::string log;
    return log;
}

void captureLog() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        childLog() += message.toStdString() + "\n";
    });
}

// Every file and link under `root` with what it holds or names, to see that a case left it alone.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        const std::string name = fs::relative(path, root).string();
        if (it->is_symlink())
            out[name] = "link to " + fs::read_symlink(path).string();
        else if (it->is_regular_file())
            out[name] = test::readFile(path);
        else
            out[name] = "folder or other";
    }
    return out;
}

// Runs `body` in a child under a time limit and checks the log holds `logged` (when given).
std::string runCase(const std::function<std::string()>& body, const std::string& logged) {
    return testing::runBounded([&] {
        captureLog();
        std::string problems = body();
        if (!logged.empty() && childLog().find(logged) == std::string::npos)
            problems += "no log line \"" + logged + "\" in: " + childLog();
        return problems;
    });
}

std::string expect(bool holds, const std::string& what) {
    return holds ? std::string() : what + "; ";
}

// ---- Backup folders

const std::string pngBytes = "\x89PNG\r\n\x1a\n not really an image";

Document documentWithImage(bool withPreview) {
    Document document;
    document.addPage("Page 1");
    document.name = "Plan";
    const ImageAssetPtr image =
        document.addImage(std::vector<std::uint8_t>(pngBytes.begin(), pngBytes.end()));
    if (withPreview)
        image->setPreview(std::vector<std::uint8_t>{1, 2, 3});
    return document;
}

Document plainDocument() {
    Document document;
    document.addPage("Page 1");
    document.name = "Plan";
    return document;
}

const BackupInfo info{"Plan", std::nullopt, std::nullopt, 1, 2, std::nullopt};

struct BackupCase {
    const char* label;
    // Lays out the hostile folder: `folder` is the backup folder (not yet made), `outside` a folder
    // with files that must survive.
    std::function<void(const fs::path& folder, const fs::path& outside)> prepare;
    // What the program does with it, in the child; returns the problems found.
    std::function<std::string(const fs::path& directory, const fs::path& folder)> run;
    std::string logged;
};

std::string writeSucceeds(const fs::path& folder, const Document& document) {
    try {
        BackupFolder::write(folder, document, info);
    } catch (const std::exception& e) {
        return std::string("write failed: ") + e.what() + "; ";
    }
    std::string problems =
        expect(fs::is_directory(fs::symlink_status(folder / "images")), "images not a folder");
    const auto back = BackupFolder::recover(folder.parent_path(), {});
    problems += expect(back.size() == 1, "the backup does not come back");
    if (back.size() == 1)
        problems +=
            expect(back[0].document.images().get().size() == document.images().get().size(), "images lost");
    return problems;
}

// A document.json that is no regular file is never read (nor waited on); the folder stays for a
// later start, as one behind any other read error does.
std::string recoversNothingAndKeeps(const fs::path& directory, const fs::path& folder) {
    const auto back = BackupFolder::recover(directory, {});
    return expect(back.empty(), "something recovered") +
           expect(fs::exists(fs::symlink_status(folder / "document.json")), "folder emptied");
}

TEST(HostileFiles, BackupFoldersNeverReachOutsideAndNeverHang) {
    const std::string hash = documentWithImage(false).images().get().begin()->first;
    const std::vector<BackupCase> cases = {
        {"images links to a folder outside",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_directories(folder);
             fs::create_directory_symlink(outside, folder / "images");
         },
         [](const fs::path&, const fs::path& folder) { return writeSucceeds(folder, plainDocument()); },
         "replaced images"},
        {"images links to a folder outside, document with an image",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_directories(folder);
             fs::create_directory_symlink(outside, folder / "images");
         },
         [](const fs::path&, const fs::path& folder) {
             return writeSucceeds(folder, documentWithImage(true));
         },
         "replaced images"},
        {"previews links to a folder outside",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_directories(folder / "images");
             fs::create_directory_symlink(outside, folder / "previews");
         },
         [](const fs::path&, const fs::path& folder) {
             return writeSucceeds(folder, documentWithImage(true));
         },
         "replaced previews"},
        {"images is a link loop",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directories(folder);
             fs::create_symlink("images", folder / "images");
         },
         [](const fs::path&, const fs::path& folder) {
             // The first backup replaces the loop; the next one has nothing to say.
             std::string problems = writeSucceeds(folder, documentWithImage(false));
             childLog().clear();
             problems += writeSucceeds(folder, documentWithImage(true));
             problems += expect(childLog().find("replaced") == std::string::npos, "logged twice");
             childLog() = "replaced images (first write)";
             return problems;
         },
         "replaced images"},
        {"an image file is a link to a file outside",
         [hash](const fs::path& folder, const fs::path& outside) {
             fs::create_directories(folder / "images");
             fs::create_symlink(outside / "keep.txt", folder / "images" / hash);
         },
         [](const fs::path&, const fs::path& folder) {
             return writeSucceeds(folder, documentWithImage(false));
         },
         ""},
        {"the temporary document file is a link to a file outside",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_directories(folder / "images");
             fs::create_symlink(outside / "keep.txt", folder / ".document.json.tmp");
         },
         [](const fs::path&, const fs::path& folder) { return writeSucceeds(folder, plainDocument()); }, ""},
        // Named as a temporary of document.json is: what a killed write leaves is cleared, but only
        // regular files, never through a link and never waiting on a pipe.
        {"a link named like a temporary of document.json",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_directories(folder / "images");
             fs::create_symlink(outside / "keep.txt", folder / ".document.json.L1nked");
         },
         [](const fs::path&, const fs::path& folder) { return writeSucceeds(folder, plainDocument()); }, ""},
        {"a pipe named like a temporary of document.json",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directories(folder / "images");
             ::mkfifo((folder / ".document.json.P1pe00").c_str(), 0644);
         },
         [](const fs::path&, const fs::path& folder) { return writeSucceeds(folder, plainDocument()); }, ""},
        {"document.json is a folder",
         [](const fs::path& folder, const fs::path&) { fs::create_directories(folder / "document.json"); },
         [](const fs::path&, const fs::path& folder) { return writeSucceeds(folder, plainDocument()); },
         "it was a folder"},
        {"the lock file links outside",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_directories(folder);
             fs::create_symlink(outside / "made-by-the-lock", folder / ".lock");
         },
         [](const fs::path&, const fs::path& folder) {
             const std::optional<FolderLock> lock = FolderLock::take(folder);
             return expect(lock.has_value(), "no lock") +
                    expect(fs::is_regular_file(fs::symlink_status(folder / ".lock")), "lock not a file");
         },
         "lock file"},
        {"document.json is a pipe",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directories(folder);
             ::mkfifo((folder / "document.json").c_str(), 0644);
         },
         recoversNothingAndKeeps, "could not read the backup"},
        {"document.json links to a document outside",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_directories(folder);
             writeFile(outside / "document.json", DocumentFile::encode(plainDocument(), false));
             fs::create_symlink(outside / "document.json", folder / "document.json");
         },
         recoversNothingAndKeeps, "could not read the backup"},
        {"a pipe among the images and info.json a pipe",
         [](const fs::path& folder, const fs::path&) {
             BackupFolder::write(folder, plainDocument(), info);
             ::mkfifo((folder / "images" / std::string(64, 'a')).c_str(), 0644);
             fs::remove(folder / "info.json");
             ::mkfifo((folder / "info.json").c_str(), 0644);
         },
         [](const fs::path& directory, const fs::path&) {
             return expect(BackupFolder::recover(directory, {}).size() == 1, "backup not recovered");
         },
         ""},
        {"images links outside when the scan reads the backup",
         [hash](const fs::path& folder, const fs::path& outside) {
             BackupFolder::write(folder, plainDocument(), info);
             fs::remove_all(folder / "images");
             writeFile(outside / hash, pngBytes);
             fs::create_directory_symlink(outside, folder / "images");
         },
         [](const fs::path& directory, const fs::path&) {
             const auto back = BackupFolder::recover(directory, {});
             return expect(back.size() == 1 && back[0].document.images().get().empty(),
                           "an image was read through the link");
         },
         ""},
        {"removing a backup whose folders link outside",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_directories(folder);
             fs::create_directory_symlink(outside, folder / "images");
             fs::create_directory_symlink(outside, folder / "previews");
             fs::create_symlink(outside / "keep.txt", folder / "document.json");
         },
         [](const fs::path&, const fs::path& folder) {
             BackupFolder::remove(folder);
             return expect(!fs::exists(fs::symlink_status(folder)), "folder kept");
         },
         ""},
    };
    for (const BackupCase& c : cases) {
        TempDir temp;
        const fs::path outside = temp / "outside";
        writeFile(outside / "keep.txt", "the user's own file");
        writeFile(outside / "nested" / "deeper.txt", "also the user's");
        const fs::path directory = temp / "Autosave";
        const fs::path folder = directory / "0F2C71B4-8C0E-4C4B-9A53-5E0D5E3A1B11";
        c.prepare(folder, outside);
        const auto before = snapshot(outside);
        EXPECT_EQ(runCase([&] { return c.run(directory, folder); }, c.logged), "") << c.label;
        EXPECT_EQ(snapshot(outside), before) << c.label;
    }
}

// ---- Per-user files

TEST(HostileFiles, PerUserFilesThatAreNotFilesReadAsMissing) {
    struct Case {
        const char* label;
        std::function<void(const fs::path& folder)> prepare; // makes the hostile entry
        std::function<std::string(const fs::path& folder)> run;
    };
    const auto pipe = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        ::mkfifo(path.c_str(), 0644);
    };
    const auto folderAt = [](const fs::path& path) { fs::create_directories(path / "inside"); };
    const auto profile = [](const fs::path& folder) {
        SettingsStore settings((folder / "settings.ini").string());
        const UserProfile user(settings, folder / "Profile");
        return expect(!user.photo(), "a photo was read");
    };
    const auto directory = [](const fs::path& folder) {
        const ProfileDirectory people(folder / "Profiles");
        return expect(people.entries().empty(), "people were read");
    };
    const auto timing = [](const fs::path& folder) {
        const std::string path = (folder / "doc.pelt").string();
        std::ostringstream out;
        OpenTiming::run(path, out);
        return expect(out.str() == "cannot read " + path + "\n", "printed " + out.str());
    };
    const auto photoFile = [](const fs::path& folder) {
        return expect(ProfilePhoto::loadFile(folder / "photo.png") == nullptr, "a photo was loaded");
    };
    const std::vector<Case> cases = {
        {"photo.jpg is a folder", [&](const fs::path& f) { folderAt(f / "Profile" / "photo.jpg"); }, profile},
        {"photo.jpg is a pipe", [&](const fs::path& f) { pipe(f / "Profile" / "photo.jpg"); }, profile},
        {"people.json is a folder", [&](const fs::path& f) { folderAt(f / "Profiles" / "people.json"); },
         directory},
        {"people.json is a pipe", [&](const fs::path& f) { pipe(f / "Profiles" / "people.json"); },
         directory},
        {"the timed document is a folder", [&](const fs::path& f) { folderAt(f / "doc.pelt"); }, timing},
        {"the timed document is a pipe", [&](const fs::path& f) { pipe(f / "doc.pelt"); }, timing},
        {"the photo to load is a pipe", [&](const fs::path& f) { pipe(f / "photo.png"); }, photoFile},
        {"the photo to load is a folder", [&](const fs::path& f) { folderAt(f / "photo.png"); }, photoFile},
    };
    for (const Case& c : cases) {
        TempDir temp;
        c.prepare(temp.path());
        EXPECT_EQ(runCase([&] { return c.run(temp.path()); }, ""), "") << c.label;
    }
}

// ---- Settings

std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{\"array\":[";
    text += "{\"int\":1}";
    for (int i = 0; i < depth; ++i)
        text += "]}";
    return text;
}

TEST(HostileFiles, SettingsNestedWithoutEndAreRemovedAndAbsurdValuesRefused) {
    struct Case {
        const char* label;
        std::function<std::string(const std::string& file)> run;
        std::string logged;
    };
    // A value written by hand into the settings file, as another program would.
    const auto writeRaw = [](const std::string& file, const char* key, const std::string& text) {
        QSettings raw(QString::fromStdString(file), QSettings::IniFormat);
        raw.setValue(QString::fromUtf8(key), QString::fromStdString(text));
        raw.sync();
    };
    const std::vector<Case> cases = {
        {"the inbox's seen ids nested 30,000 deep",
         [&](const std::string& file) {
             writeRaw(file, "PeltoInboxSeen", nested(30000));
             SettingsStore store(file);
             const Inbox inbox(store);
             return expect(inbox.seen().empty(), "ids seen") +
                    expect(!store.contains("PeltoInboxSeen"), "the damaged value stays");
         },
         "removed the damaged value"},
        {"a value nested 64 deep still reads, and decode refuses deeper ones",
         [&](const std::string& file) {
             writeRaw(file, "Deep", nested(63));
             SettingsStore store(file);
             return expect(store.array("Deep").has_value(), "not read") +
                    expect(!SettingsStore::decode(nested(30000)), "decoded");
         },
         ""},
        {"a nudge and a default opacity of 1e308",
         [&](const std::string& file) {
             SettingsStore store(file);
             store.set(std::string(Preferences::keyPrefix) + "smallNudge", SettingValue(1e308));
             store.set(std::string(Preferences::keyPrefix) + "bigNudge", SettingValue("1e300"));
             Preferences::DefaultProperties look;
             look.opacity = 1e308;
             Preferences(store).setDefaultShape(look);
             const Preferences preferences(store);
             return expect(preferences.smallNudge() == Preferences::largestNudge, "small nudge kept") +
                    expect(preferences.bigNudge() == Preferences::largestNudge, "big nudge kept") +
                    expect(preferences.defaultShape() && preferences.defaultShape()->opacity == 1,
                           "opacity kept");
         },
         "brought down"},
        {"key specs that are not UTF-8",
         [](const std::string&) {
             std::string problems;
             for (const char* spec : {"\xff", "\u2318\xc3", "\xe2\x8c", "\xed\xa0\x80", "\xc0\xaf",
                                      "\xf4\x90\x80\x80", "\u21E7\xf0\x9f"}) {
                 problems += expect(KeySpec::parse(spec) == KeySpec::Parsed{}, "parsed " + std::string(spec));
                 problems += expect(KeySpec::shortcuts(spec).empty(), "bound " + std::string(spec));
             }
             problems += expect(KeySpec::parse("\u2318\u00e9").key == "\u00e9", "a real key refused");
             return problems;
         },
         ""},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const std::string file = (temp / "settings.ini").string();
        EXPECT_EQ(runCase([&] { return c.run(file); }, c.logged), "") << c.label;
    }
}

// Every reader of the program's own files meets a file nested 100,000 and 1,000,000 deep, as another
// program or a damaged disk could leave it: each refuses it with a clear reason, without building the
// tree (a recursive copy, print or decode of it would end the process), and the program goes on.
TEST(HostileFiles, FilesNestedWithoutEndAreRefusedByEveryReader) {
    struct Case {
        const char* label;
        std::function<std::string(const fs::path& folder, const std::string& deep)> run;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"a backup's document",
         [](const fs::path& folder, const std::string& deep) {
             writeFile(folder / "backups" / "A" / "document.json",
                       R"({"version":3,"nodes":[{"x":)" + deep + "}]}");
             return expect(BackupFolder::recover(folder / "backups", {}).empty(), "restored") +
                    expect(fs::exists(folder / "backups" / "A" / "document.json"),
                           "not kept for the next start");
         },
         "nested more than 512 levels deep"},
        {"a backup's information",
         [](const fs::path& folder, const std::string& deep) {
             Document kept;
             kept.name = "Kept";
             writeFile(folder / "backups" / "A" / "document.json", DocumentFile::encode(kept));
             writeFile(folder / "backups" / "A" / "info.json", R"({"file":)" + deep + "}");
             const auto back = BackupFolder::recover(folder / "backups", {});
             return expect(back.size() == 1 && back[0].document.name == "Kept", "document lost") +
                    expect(back.size() == 1 && !back[0].file, "information read");
         },
         ""},
        {"the directory of people",
         [](const fs::path& folder, const std::string& deep) {
             writeFile(folder / "people" / "people.json", R"({"bob":)" + deep + "}");
             const ProfileDirectory directory(folder / "people");
             return expect(directory.entries().empty(), "people read");
         },
         ""},
        {"a default look in the settings",
         [](const fs::path& folder, const std::string& deep) {
             SettingsStore store((folder / "settings.ini").string());
             store.set(std::string(Preferences::keyPrefix) + "defaultShape", SettingValue(SettingData{deep}));
             const Preferences preferences(store);
             return expect(!preferences.defaultShape(), "look read");
         },
         ""},
        {"a settings value",
         [](const fs::path& folder, const std::string& deep) {
             const std::string file = (folder / "settings.ini").string();
             {
                 QSettings raw(QString::fromStdString(file), QSettings::IniFormat);
                 raw.setValue(QStringLiteral("PeltoInboxSeen"), QString::fromStdString(deep));
             }
             SettingsStore store(file);
             const Inbox inbox(store);
             return expect(inbox.seen().empty(), "ids seen") +
                    expect(!store.contains("PeltoInboxSeen"), "the damaged value stays") +
                    expect(!SettingsStore::decode(deep), "decoded");
         },
         "removed the damaged value"},
    };
    for (const int depth : {100000, 1000000}) {
        const std::string deep = std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
        for (const Case& c : cases) {
            TempDir temp;
            EXPECT_EQ(runCase([&] { return c.run(temp.path(), deep); }, c.logged), "")
                << c.label << ", " << depth << " deep";
        }
    }
}

} // namespace hostilefilestest
} // namespace pelto
