// The export runner with a fake chooser into a temporary folder: every file decodes (PNG, JPEG and
// WebP by their libraries, PDF by pdfinfo, SVG by rsvg-convert) at ceil(scale × size) pixels; a
// cancelled run writes nothing; failures are alerted once; names from the document never leave the
// folder and a planted link is replaced, not followed. The preview draws what the exporter draws and
// drops a slow stale render.

#include "ui/inspector/ExportRunner.h"
#include "ui/inspector/ExportPreview.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "render/export/Exporter.h"
#include "render/image/ImageCodec.h"

#include <QApplication>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace exportrunnertest {

using namespace pelto;
namespace fs = std::filesystem;

struct FakeChooser final : ExportChooser {
    std::optional<fs::path> answer;
    std::vector<QString> saveNames;
    std::vector<QString> folderMessages;
    std::vector<std::pair<QString, QString>> alerts;

    std::optional<fs::path> saveFile(const QString& fileName, const QString& extension) override {
        saveNames.push_back(fileName);
        return answer ? std::optional(ExportRunner::withExtension(*answer, extension.toStdString()))
                      : std::nullopt;
    }
    std::optional<fs::path> folder(const QString& message) override {
        folderMessages.push_back(message);
        return answer;
    }
    void alert(const QString& message, const QString& informative) override {
        alerts.emplace_back(message, informative);
    }
};

std::vector<std::uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QString tool(const QString& name, const QStringList& args) {
    QProcess process;
    process.start(name, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Doc {
    Document doc;
    std::vector<NodeID> ids;
    NodeID layer(std::string name, std::vector<ExportSetting> settings, Size size = {100, 50}) {
        const NodeID id =
            doc.create(NodeKind::rectangle, std::nullopt, doc.pages().front(), std::nullopt, [&](Node& n) {
                n.name = std::move(name);
                n.size = size;
                n.fills.write() = {Paint::solid({1, 0, 0, 1}, 1)};
                n.strokes.write().clear();
                n.effects.write().clear();
                n.exportSettings.write() = std::move(settings);
            });
        ids.push_back(id);
        return id;
    }
};

TEST(ExportRunner, EveryFormatDecodesAtItsScaledSize) {
    QTemporaryDir dir;
    Doc d;
    d.layer("Card", {{ExportFormat::png, ExportConstraint::scale, 1, ""},
                     {ExportFormat::jpg, ExportConstraint::scale, 2, "@2x"},
                     {ExportFormat::webp, ExportConstraint::width, 150, "-w"},
                     {ExportFormat::png, ExportConstraint::scale, 0.33, "-third"},
                     {ExportFormat::pdf, ExportConstraint::scale, 1, ""},
                     {ExportFormat::svg, ExportConstraint::scale, 1, ""}});
    FakeChooser chooser;
    chooser.answer = fs::path(dir.path().toStdString());
    const ExportRunner::Outcome outcome = ExportRunner::run(d.doc, d.ids, chooser);
    EXPECT_EQ(chooser.folderMessages, std::vector<QString>{QStringLiteral("Choose a folder for 6 files")});
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_TRUE(chooser.alerts.empty());
    ASSERT_EQ(outcome.written.size(), 6u);

    struct Bitmapped {
        const char* file;
        int width;
        int height;
    };
    for (const Bitmapped b : {Bitmapped{"Card.png", 100, 50}, Bitmapped{"Card@2x.jpg", 200, 100},
                              Bitmapped{"Card-w.webp", 150, 75}, Bitmapped{"Card-third.png", 33, 17}}) {
        const auto bytes = readAll(chooser.answer.value() / b.file);
        const BitmapPtr decoded = ImageCodec::thumbnail(bytes, 1 << 14);
        ASSERT_TRUE(decoded) << b.file;
        EXPECT_EQ(decoded->width(), b.width) << b.file;
        EXPECT_EQ(decoded->height(), b.height) << b.file;
    }
    const QString pdf = QString::fromStdString((chooser.answer.value() / "Card.pdf").string());
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        EXPECT_TRUE(tool(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("100 x 50 pts")));
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty()) {
        QTemporaryDir out;
        const QString png = out.filePath(QStringLiteral("svg.png"));
        tool(QStringLiteral("rsvg-convert"),
             {QStringLiteral("-o"), png,
              QString::fromStdString((chooser.answer.value() / "Card.svg").string())});
        const BitmapPtr drawn = ImageCodec::thumbnail(readAll(png.toStdString()), 1 << 14);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->width(), 100);
        EXPECT_EQ(drawn->height(), 50);
    }
}

TEST(ExportRunner, OneFileGoesThroughTheSavePanelAndCancelWritesNothing) {
    QTemporaryDir dir;
    Doc d;
    d.layer("Card", {{ExportFormat::png, ExportConstraint::scale, 1, ""}});
    FakeChooser cancelled;
    EXPECT_TRUE(ExportRunner::run(d.doc, d.ids, cancelled).cancelled);
    EXPECT_EQ(cancelled.saveNames, std::vector<QString>{QStringLiteral("Card.png")});

    d.layer("Other", {{ExportFormat::png, ExportConstraint::scale, 1, ""}});
    EXPECT_TRUE(ExportRunner::run(d.doc, d.ids, cancelled).cancelled);
    EXPECT_TRUE(fs::is_empty(dir.path().toStdString())) << "nothing written after a cancel";

    FakeChooser chooser;
    chooser.answer = fs::path(dir.path().toStdString()) / "chosen"; // no extension typed: the format's added
    const std::vector<NodeID> one{d.ids.front()};
    const auto outcome = ExportRunner::run(d.doc, one, chooser);
    ASSERT_EQ(outcome.written.size(), 1u);
    EXPECT_EQ(outcome.written.front().filename(), "chosen.png");
    EXPECT_TRUE(ImageCodec::thumbnail(readAll(outcome.written.front()), 1 << 14));
}

TEST(ExportRunner, FailuresAreAlertedOnce) {
    struct Case {
        std::size_t failures;
        QString message;
        int informativeLines;
    };
    const Case cases[] = {{1, QStringLiteral("\u201CF0.png\u201D could not be exported."), 0},
                          {3, QStringLiteral("3 files could not be exported."), 3},
                          {12, QStringLiteral("12 files could not be exported."), 8}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        Doc d;
        for (std::size_t i = 0; i < 10 && c.failures < 12; ++i) {
            if (i >= c.failures) {
                d.layer("Ok" + std::to_string(i), {{}});
            }
        }
        // Too large to rasterise: 20,000 points at 1x is past the largest bitmap side.
        for (std::size_t i = 0; i < c.failures; ++i) {
            d.layer("F" + std::to_string(i), {{}}, {20000, 10});
        }
        FakeChooser chooser;
        chooser.answer = fs::path(dir.path().toStdString());
        if (c.failures == 1) {
            const std::vector<NodeID> one{d.ids.back()};
            ExportRunner::run(d.doc, one, chooser);
        } else {
            ExportRunner::run(d.doc, d.ids, chooser);
        }
        ASSERT_EQ(chooser.alerts.size(), 1u) << c.failures;
        EXPECT_EQ(chooser.alerts[0].first, c.message);
        const QString informative = chooser.alerts[0].second;
        EXPECT_EQ(informative.isEmpty() ? 0 : int(informative.count(QLatin1Char('\n'))) + 1,
                  c.informativeLines);
    }
}

TEST(ExportRunner, HostileNamesStayInsideAndLinksAreReplaced) {
    QTemporaryDir dir;
    QTemporaryDir outside;
    const fs::path folder = fs::path(dir.path().toStdString());
    const fs::path victim = fs::path(outside.path().toStdString()) / "victim.png";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, folder / "Icon.png");
    Doc d;
    d.layer("Icon", {{}});
    d.layer("../../escape", {{ExportFormat::png, ExportConstraint::scale, 1, "/../../x"}});
    d.layer("..", {{}});
    d.layer(std::string("tab\tbell\x07"), {{}});
    FakeChooser chooser;
    chooser.answer = folder;
    const auto outcome = ExportRunner::run(d.doc, d.ids, chooser);
    EXPECT_TRUE(outcome.failed.empty());
    ASSERT_EQ(outcome.written.size(), 4u);
    for (const fs::path& written : outcome.written) {
        EXPECT_EQ(written.parent_path(), folder) << written;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written))) << written;
    }
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folder / "Icon.png"))) << "the planted link is replaced";
    std::ifstream kept(victim);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me") << "the link's target is untouched";
    std::size_t inFolder = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++inFolder;
    }
    EXPECT_EQ(inFolder, 4u);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path().toStdString()), fs::directory_iterator()),
              1);
}

struct Preview {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    QThreadPool pool;
    NodeID add(Size size) {
        NodeID id;
        editor.perform("Add", [&](Document& d) {
            id =
                d.create(NodeKind::rectangle, std::nullopt, editor.currentPage(), std::nullopt, [&](Node& n) {
                    n.size = size;
                    n.fills.write() = {Paint::solid({0, 0, 1, 1}, 1)};
                });
        });
        return id;
    }
};

TEST(ExportPreview, DrawsWhatTheExporterDrawsAtItsScale) {
    Preview p;
    const NodeID id = p.add({2000, 1000});
    ExportPreview preview(p.editor, NodeID{});
    preview.setPool(&p.pool);
    preview.setNode(id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.pending() == 0; }));
    ASSERT_TRUE(preview.image());
    const BitmapPtr expected = Exporter::image(p.editor.document(), id, 0.256);
    ASSERT_TRUE(expected);
    EXPECT_EQ(preview.image()->width(), 512);
    EXPECT_EQ(preview.image()->height(), 256);
    EXPECT_EQ(preview.image()->width(), expected->width());
    EXPECT_EQ(preview.image()->pixel(10, 10), QRgb(expected->row32(10)[10]));
}

TEST(ExportPreview, ASlowStaleRenderIsDropped) {
    Preview p;
    p.pool.setMaxThreadCount(2);
    const NodeID id = p.add({100, 100});
    QSemaphore firstMayFinish;
    std::atomic<int> calls{0};
    ExportPreview preview(p.editor, NodeID{});
    preview.setPool(&p.pool);
    preview.setRenderer([&](const Document& doc, NodeID node, double scale) -> BitmapPtr {
        if (calls.fetch_add(1) == 0) {
            firstMayFinish.acquire(); // the older render arrives last
        }
        return Exporter::image(doc, node, scale);
    });
    preview.setNode(id);
    p.editor.update("Colour", std::vector<NodeID>{id}, [](Node& n) {
        n.fills.write() = {Paint::solid({0, 1, 0, 1}, 1)};
    });
    p.clock->advance(0.5);
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.pending() == 1; }));
    ASSERT_TRUE(preview.image());
    const QRgb green = preview.image()->pixel(50, 50);
    EXPECT_EQ(qGreen(green), 255);
    firstMayFinish.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.pending() == 0; }));
    EXPECT_EQ(preview.image()->pixel(50, 50), green) << "the blue render of the older revision is dropped";
    p.pool.waitForDone();
}

} // namespace exportrunnertest

namespace exportrunnertest {

TEST(ExportRunner, TheSavePanelsNameGetsTheFormatsExtension) {
    struct Case {
        const char* typed;
        const char* extension;
        const char* saved;
    };
    const Case cases[] = {{"/f/Card", "png", "/f/Card.png"},
                          {"/f/Card.png", "png", "/f/Card.png"},
                          {"/f/Card.PNG", "png", "/f/Card.PNG"},
                          {"/f/Card.jpg", "png", "/f/Card.jpg.png"},
                          {"/f/v1.2", "webp", "/f/v1.2.webp"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ExportRunner::withExtension(c.typed, c.extension), fs::path(c.saved)) << c.typed;
    }
}

} // namespace exportrunnertest
