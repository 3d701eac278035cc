// Font kinds: the rules on names and face facts, and the classification of installed Debian families.

#include "ui/controls/FontKind.h"

#include <QApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace fontkindtest {

using namespace pelto;
using FontKinds::FaceFacts;
using FontKinds::Panose;

TEST(FontKind, InstalledFamiliesClassifyByTheirFaces) {
    const struct {
        const char* family;
        FontKind kind;
    } cases[] = {
        {"DejaVu Sans Mono", FontKind::mono},
        {"DejaVu Serif", FontKind::serif},
        {"DejaVu Sans", FontKind::sans},
        {"Liberation Sans", FontKind::sans},
        {"Liberation Serif", FontKind::serif},
        {"Liberation Mono", FontKind::mono},
        {"Noto Color Emoji", FontKind::symbols},
        {"Inter", FontKind::sans},
        // A face's second family name counts as installed.
        {"DejaVu Sans Condensed", FontKind::sans},
        // Fontconfig answers every request with some face; one without the name is not installed.
        {"No Such Family Anywhere", FontKind::other},
        {"dejavu serif", FontKind::other},
        {"", FontKind::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FontKinds::classify(c.family), c.kind) << c.family;
    }
}

TEST(FontKind, NamesAndFaceFactsDecideInTheirOrder) {
    const FaceFacts plain{.drawsAa = true};
    const auto with = [&](auto change) {
        FaceFacts f = plain;
        change(f);
        return f;
    };
    const struct {
        const char* family;
        FaceFacts facts;
        FontKind kind;
    } cases[] = {
        {"Source Code Pro", plain, FontKind::mono},
        {"Courier New", plain, FontKind::mono},
        {"Fira Sans Condensed", with([](FaceFacts& f) { f.stylisticClass = 1; }), FontKind::sans},
        {"Roboto Slab", plain, FontKind::serif},
        {"Mono", plain, FontKind::mono},
        {"Xmono", plain, FontKind::mono},
        {"JetBrains Mono-Regular", plain, FontKind::mono},
        {"Monotype Corsiva", with([](FaceFacts& f) { f.stylisticClass = 10; }), FontKind::display},
        {"MonoLisa", plain, FontKind::other},
        {"Space Grotesk", plain, FontKind::sans},
        {"Book Antiqua", plain, FontKind::serif},
        {"Pacific Script", plain, FontKind::display},
        {"Big Display", plain, FontKind::display},
        // The emoji and symbol tests come before the glyph test.
        {"Some Emoji", FaceFacts{}, FontKind::symbols},
        {"Marks", with([](FaceFacts& f) { f.stylisticClass = 12; }), FontKind::symbols},
        {"Pictures", with([](FaceFacts& f) {
             f.panose = Panose{5, 0, 0};
         }),
         FontKind::symbols},
        {"Without Latin", FaceFacts{}, FontKind::other},
        // Face facts, after the names.
        {"Plain", with([](FaceFacts& f) { f.fixedPitchFlag = true; }), FontKind::mono},
        {"Plain", with([](FaceFacts& f) {
             f.panose = Panose{2, 11, 9};
         }),
         FontKind::mono},
        {"Plain", with([](FaceFacts& f) { f.fixedPitchGlyphs = true; }), FontKind::mono},
        {"Plain", with([](FaceFacts& f) { f.stylisticClass = 8; }), FontKind::sans},
        {"Plain", with([](FaceFacts& f) { f.stylisticClass = 7; }), FontKind::serif},
        {"Plain", with([](FaceFacts& f) { f.stylisticClass = 9; }), FontKind::display},
        {"Plain", with([](FaceFacts& f) {
             f.panose = Panose{2, 2, 3};
         }),
         FontKind::serif},
        {"Plain", with([](FaceFacts& f) {
             f.panose = Panose{2, 11, 3};
         }),
         FontKind::sans},
        {"Plain", with([](FaceFacts& f) {
             f.panose = Panose{3, 0, 0};
         }),
         FontKind::display},
        {"Plain", with([](FaceFacts& f) { f.hasSerifs = true; }), FontKind::serif},
        {"Plain", with([](FaceFacts& f) { f.hasSerifs = false; }), FontKind::sans},
        {"Plain", plain, FontKind::other},
        // Class 6 and 11 go on to PANOSE and the outline.
        {"Plain", with([](FaceFacts& f) {
             f.stylisticClass = 6;
             f.hasSerifs = true;
         }),
         FontKind::serif},
        // A sans word beats a serif class; the class beats PANOSE.
        {"Odd Sans", with([](FaceFacts& f) { f.stylisticClass = 2; }), FontKind::sans},
        {"Plain", with([](FaceFacts& f) {
             f.stylisticClass = 8;
             f.panose = Panose{2, 2, 3};
         }),
         FontKind::sans},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FontKinds::kindOf(c.family, c.facts), c.kind) << c.family;
    }
}

TEST(FontKind, WordsSplitAtEverythingButLettersAndDigits) {
    EXPECT_EQ(FontKinds::words("jetbrains mono-regular"),
              (std::vector<std::string>{"jetbrains", "mono", "regular"}));
    EXPECT_EQ(FontKinds::words("monolisa"), std::vector<std::string>{"monolisa"});
    EXPECT_EQ(FontKinds::words("  a--b9  "), (std::vector<std::string>{"a", "b9"}));
    EXPECT_TRUE(FontKinds::words("").empty());
}

TEST(FontKind, PanoseNeedsAFullTableAndAFamilyOrSerifDigit) {
    std::string os2(42, '\0');
    EXPECT_EQ(FontKinds::panoseOf(os2), std::nullopt) << "family and serif both any";
    os2[32] = 2;
    os2[33] = 11;
    os2[34] = 6;
    os2[35] = 9;
    EXPECT_EQ(FontKinds::panoseOf(os2), (Panose{2, 11, 9}));
    EXPECT_EQ(FontKinds::panoseOf(std::string_view(os2).substr(0, 41)), std::nullopt);
    EXPECT_EQ(FontKinds::panoseOf({}), std::nullopt);
}

TEST(FontKind, MenuTitlesRoundTrip) {
    for (const FontKind kind : FontKinds::allCases) {
        EXPECT_EQ(fontKindFromString(toString(kind)), kind);
    }
    EXPECT_EQ(toString(FontKind::display), QStringLiteral("Display & script"));
    EXPECT_EQ(fontKindFromString(QStringLiteral("all")), std::nullopt);
    EXPECT_EQ(FontKinds::filters.size(), FontKinds::allCases.size() - 1) << "other is never offered";
}

TEST(FontKind, PrepareClassifiesOffTheCallAndThenAnswersAtOnce) {
    const std::vector<QString> families{QStringLiteral("DejaVu Serif"),
                                        QStringLiteral("Unlisted Prepare Family"),
                                        QStringLiteral("DejaVu Serif")};
    int done = 0;
    FontKinds::prepare(families, [&] { ++done; });
    EXPECT_EQ(done, 0) << "missing families are classified by a worker";
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }));
    EXPECT_EQ(FontKinds::cached(QStringLiteral("DejaVu Serif")), FontKind::serif);
    EXPECT_EQ(FontKinds::cached(QStringLiteral("Unlisted Prepare Family")), FontKind::other);
    FontKinds::prepare(families, [&] { ++done; });
    EXPECT_EQ(done, 2) << "everything cached: done runs synchronously";
}

TEST(FontKind, WorkAlongsideRunsOnTheSameWorkerBeforeDone) {
    // Kinds cached already: the job runs for the work alongside alone, and only for what it misses.
    const std::vector<QString> families{QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans")};
    FontKinds::prepare(families, {});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FontKinds::cached(QStringLiteral("DejaVu Sans")).has_value(); }));
    std::mutex lock;
    std::vector<std::pair<QString, bool>> made; // family, on the calling thread
    QStringList asked;
    bool madeBeforeDone = false;
    int done = 0;
    const QThread* caller = QThread::currentThread();
    FontKinds::prepare(families,
                       [&] {
                           std::lock_guard guard(lock);
                           madeBeforeDone = made.size() == 1;
                           EXPECT_EQ(QThread::currentThread(), caller)
                               << "done comes back to the calling thread";
                           ++done;
                       },
                       {.missing =
                            [&](const QString& family) {
                                asked << family;
                                return family == QStringLiteral("DejaVu Sans");
                            },
                        .make =
                            [&](const QString& family) {
                                std::lock_guard guard(lock);
                                made.emplace_back(family, QThread::currentThread() == caller);
                            }});
    EXPECT_EQ(asked, (QStringList{QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans")}))
        << "asked on the calling thread, at the call";
    EXPECT_EQ(done, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }));
    EXPECT_TRUE(madeBeforeDone);
    EXPECT_EQ(made, (std::vector<std::pair<QString, bool>>{{QStringLiteral("DejaVu Sans"), false}}));

    FontKinds::prepare(
        families, [&] { ++done; },
        {.missing = [](const QString&) { return false; }, .make = [&](const QString&) { ADD_FAILURE(); }});
    EXPECT_EQ(done, 2) << "nothing missing at all: at once";
}

} // namespace fontkindtest
