// The onboarding model's steps and answers, and the sheet on real widgets offscreen: its footer, the
// storage step's cards and box, the keys through the application's routing, the focus of each step
// and grabs at both device ratios.

#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/Cards.h"
#include "ui/controls/CodeBlock.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/DSTokens.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingSheet.h"
#include "ui/onboarding/ProfileAvatarButton.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "SheetFit.h"

#include <memory>

namespace pelto::test {
namespace {

using Mode = OnboardingModel::Mode;
using Step = OnboardingModel::Step;
using Location = FileStorage::Location;

class OnboardingTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<SettingsStore>(dir.filePath("settings.ini").toStdString());
        profile = std::make_unique<UserProfile>(*settings, std::nullopt);
    }
    OnboardingModel& make(Mode mode) {
        model = std::make_unique<OnboardingModel>(mode, *profile);
        model->onClose = [this](bool finished) { closed.push_back(finished); };
        model->onStorage = [this](Location where, bool take) { stored.emplace_back(where, take); };
        return *model;
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<UserProfile> profile;
    std::unique_ptr<OnboardingModel> model;
    std::vector<bool> closed;
    std::vector<std::pair<Location, bool>> stored;
};

TEST_F(OnboardingTest, StepsAndTheirEnds) {
    struct Case {
        Mode mode;
        std::vector<Step> steps;
    };
    for (const Case& c : std::vector<Case>{{Mode::firstStart, {Step::welcome, Step::profile, Step::storage}},
                                           {Mode::profile, {Step::profile}},
                                           {Mode::storage, {Step::storage}}}) {
        OnboardingModel& m = make(c.mode);
        EXPECT_EQ(m.steps(), c.steps);
        EXPECT_EQ(m.step(), c.steps.front());
        m.back();
        EXPECT_EQ(m.step(), c.steps.front()) << "back on the first step moves nowhere";
        for (std::size_t i = 0; i + 1 < c.steps.size(); ++i) {
            EXPECT_FALSE(m.isLast());
            m.next();
            EXPECT_EQ(m.step(), c.steps[i + 1]);
        }
        EXPECT_TRUE(m.isLast());
    }
}

TEST_F(OnboardingTest, WhenTheStepMayGoOn) {
    struct Case {
        const char* label;
        Mode mode;
        std::string name;
        Location storage;
        bool cloudAvailable, counting;
        bool canContinue;
    };
    const std::vector<Case> cases{
        {"profile with a name", Mode::profile, "Halvard", Location::thisMac, false, false, true},
        {"profile, blanks only", Mode::profile, " \n\t ", Location::thisMac, false, false, false},
        {"this computer", Mode::storage, "", Location::thisMac, false, false, true},
        {"cloud unavailable", Mode::storage, "", Location::iCloudDrive, false, false, false},
        {"cloud available", Mode::storage, "", Location::iCloudDrive, true, false, true},
        {"counting files", Mode::storage, "", Location::thisMac, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OnboardingModel& m = make(c.mode);
        m.setName(c.name);
        m.setStorage(c.storage);
        OnboardingModel::StoragePlaces places;
        places.cloudAvailable = c.cloudAvailable;
        places.counting = c.counting;
        m.setPlaces(places);
        EXPECT_EQ(m.canContinue(), c.canContinue);
        m.next();
        EXPECT_EQ(closed.size(), c.canContinue ? 1u : 0u) << "next on a one-step sheet finishes";
        closed.clear();
    }
}

TEST_F(OnboardingTest, FinishingAppliesAndSkippingOnlyMarksTheFirstStart) {
    struct Case {
        const char* label;
        Mode mode;
        bool finish;
        bool done;
        std::vector<bool> closed;
    };
    for (const Case& c : std::vector<Case>{{"first start finished", Mode::firstStart, true, true, {true}},
                                           {"first start skipped", Mode::firstStart, false, true, {false}},
                                           {"profile saved", Mode::profile, true, false, {true}},
                                           {"storage cancelled", Mode::storage, false, false, {false}}}) {
        SCOPED_TRACE(c.label);
        settings->remove("PeltoOnboardingDone");
        closed.clear();
        OnboardingModel& m = make(c.mode);
        if (c.finish)
            m.finish();
        else
            m.dismiss();
        EXPECT_EQ(profile->onboardingDone(), c.done);
        EXPECT_EQ(closed, c.closed);
    }
}

TEST_F(OnboardingTest, FilesGoAlongOnlyToANewPlaceThatHasSome) {
    struct Case {
        const char* label;
        Location current, chosen;
        int count;
        bool take;
        std::pair<Location, bool> answer;
    };
    const std::vector<Case> cases{
        {"same place", Location::thisMac, Location::thisMac, 4, true, {Location::thisMac, false}},
        {"to the cloud", Location::thisMac, Location::iCloudDrive, 3, true, {Location::iCloudDrive, true}},
        {"unticked", Location::thisMac, Location::iCloudDrive, 3, false, {Location::iCloudDrive, false}},
        {"nothing to take", Location::iCloudDrive, Location::thisMac, 0, true, {Location::thisMac, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        stored.clear();
        OnboardingModel& m = make(Mode::storage);
        OnboardingModel::StoragePlaces places;
        places.current = c.current;
        places.cloudAvailable = true;
        places.filesToTake = {{Location::iCloudDrive, c.count}, {Location::thisMac, c.count}};
        m.setPlaces(places);
        m.setStorage(c.chosen);
        m.setTakeFiles(c.take);
        m.next();
        EXPECT_EQ(stored, (std::vector<std::pair<Location, bool>>{c.answer}));
    }
}

TEST_F(OnboardingTest, AnEditedNameIsSavedAndAnUntouchedOneKeepsTheProfiles) {
    profile->update("Halvard Quist", std::nullopt);
    OnboardingModel& m = make(Mode::profile);
    EXPECT_EQ(m.name(), "Halvard Quist");
    m.setName("  Ilse  ");
    m.next();
    EXPECT_EQ(profile->name(), "Ilse");
}

TEST_F(OnboardingTest, Greeting) {
    struct Case {
        bool returning;
        std::string name, greeting;
    };
    for (const Case& c : std::vector<Case>{{true, "Halvard Quist", "Welcome back, Halvard"},
                                           {true, "   ", "Welcome to Pelto"},
                                           {false, "Halvard Quist", "Welcome to Pelto"}}) {
        OnboardingModel& m = make(Mode::firstStart);
        m.setName(c.name);
        m.setReturning(c.returning);
        EXPECT_EQ(m.greeting(), c.greeting) << c.name;
    }
}

// ---- The sheet

class OnboardingSheetTest : public OnboardingTest {
protected:
    OnboardingSheet& show(Mode mode) {
        make(mode);
        sheet = std::make_unique<OnboardingSheet>(*model);
        sheet->show();
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }
    void key(int k) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.get(), Qt::Key(k));
    }
    std::unique_ptr<OnboardingSheet> sheet;
};

TEST_F(OnboardingSheetTest, FooterByModeAndStep) {
    struct Case {
        const char* label;
        Mode mode;
        int forward; // steps to go forward first
        QString secondary, tip, primary;
        int dots;    // 0: none shown
        int current; // the accented dot
    };
    const QString skipTip =
        QStringLiteral("Use the defaults; change them later in Preferences \u203a Profile\u2026");
    const std::vector<Case> cases{
        {"welcome", Mode::firstStart, 0, "Skip", skipTip, "Continue", 3, 0},
        {"profile step", Mode::firstStart, 1, "Back", "", "Continue", 3, 1},
        {"storage step", Mode::firstStart, 2, "Back", "", "Get Started", 3, 2},
        {"profile sheet", Mode::profile, 0, "Cancel", "Keep the profile as it was", "Save", 0, 0},
        {"storage sheet", Mode::storage, 0, "Cancel", "Keep files where they are", "Save", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OnboardingSheet& s = show(c.mode);
        for (int i = 0; i < c.forward; ++i)
            model->next();
        EXPECT_EQ(s.secondaryButton().title(), c.secondary);
        EXPECT_EQ(s.secondaryToolTip(), c.tip);
        EXPECT_EQ(s.primaryButton().title(), c.primary);
        ASSERT_EQ(s.dots() != nullptr, c.dots > 0);
        if (s.dots()) {
            EXPECT_EQ(s.dots()->count(), c.dots);
            EXPECT_EQ(s.dots()->current(), c.current);
            EXPECT_EQ(s.dots()->accessibleName(),
                      QStringLiteral("Step %1 of %2").arg(c.current + 1).arg(c.dots));
        }
        EXPECT_EQ(s.size(), QSize(480, 416));
    }
}

TEST_F(OnboardingSheetTest, TheStorageSubtitleMentionsPreferencesExceptOnTheStorageSheet) {
    struct Case {
        Mode mode;
        int forward;
        QString subtitle;
    };
    const std::vector<Case> cases{
        {Mode::storage, 0, "New files go here."},
        {Mode::firstStart, 2,
         "New files go here. You can change it later in Preferences \u203a File Storage\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        OnboardingSheet& s = show(c.mode);
        for (int i = 0; i < c.forward; ++i)
            model->next();
        ASSERT_EQ(model->step(), Step::storage);
        EXPECT_EQ(s.storageSubtitle().text(), c.subtitle);
        EXPECT_TRUE(s.storageSubtitle().isVisible());
    }
}

// The two places as cards pressed with the mouse, the cloud card only while a cloud folder can take
// files, and the box that takes the files along with its wording by place and count.
TEST_F(OnboardingSheetTest, TheStorageCardsAndTheBoxThatTakesTheFilesAlong) {
    OnboardingSheet& s = show(Mode::storage);
    int chooserAsked = 0;
    model->chooseCloudFolder = [&] { ++chooserAsked; };
    const auto press = [&](QWidget& w) {
        QTest::mouseClick(&w, Qt::LeftButton, {}, w.rect().center());
        QCoreApplication::processEvents();
    };
    OnboardingModel::StoragePlaces places;
    places.current = Location::thisMac;
    places.cloudAvailable = false;
    places.cloudNote = "No cloud folder is set.";
    places.filesToTake = {{Location::iCloudDrive, 3}, {Location::thisMac, 1}};
    model->setPlaces(places);
    press(s.localCard());
    ASSERT_EQ(model->storage(), Location::thisMac);

    // No cloud folder: its card is dimmed with the reason, a press does nothing, and the button to
    // choose one shows.
    EXPECT_EQ(s.cloudCard().options().title, QStringLiteral("Cloud Folder"));
    EXPECT_FALSE(s.cloudCard().options().enabled);
    EXPECT_EQ(s.cloudCard().options().note, std::optional<QString>("No cloud folder is set."));
    EXPECT_TRUE(s.localCard().options().selected);
    EXPECT_EQ(s.localCard().options().title, QStringLiteral("On this Computer"));
    EXPECT_EQ(s.localCard().options().detail, QStringLiteral("In Documents \u203a Pelto."));
    EXPECT_EQ(s.localCard().options().note, std::nullopt);
    press(s.cloudCard());
    EXPECT_EQ(model->storage(), Location::thisMac);
    EXPECT_TRUE(s.chooseCloudButton().isVisible());
    press(const_cast<CompactButton&>(s.chooseCloudButton()));
    EXPECT_EQ(chooserAsked, 1);
    EXPECT_FALSE(s.takeFilesBox().isVisible()) << "nothing moves to where the files already are";

    // With a cloud folder the card has no note, even with one in the places.
    places.cloudAvailable = true;
    model->setPlaces(places);
    EXPECT_TRUE(s.cloudCard().options().enabled);
    EXPECT_EQ(s.cloudCard().options().note, std::nullopt);
    EXPECT_FALSE(s.chooseCloudButton().isVisible());
    press(s.cloudCard());
    EXPECT_EQ(model->storage(), Location::iCloudDrive);
    EXPECT_TRUE(s.cloudCard().options().selected);
    EXPECT_FALSE(s.localCard().options().selected);
    EXPECT_TRUE(s.takeFilesBox().isVisible());
    EXPECT_EQ(s.takeFilesBox().title(), QStringLiteral("Move my 3 items to the cloud folder"));
    EXPECT_FALSE(s.takeFilesNote().isVisible()) << "moved files leave this computer";

    // From the cloud folder to this computer: the files are copied and stay there too.
    struct Case {
        int count;
        QString box, note;
    };
    for (const Case& c : std::vector<Case>{
             {1, "Copy my 1 item to this computer", "It stays in the cloud folder too."},
             {2, "Copy my 2 items to this computer", "They stay in the cloud folder too."},
         }) {
        SCOPED_TRACE(c.count);
        places.current = Location::iCloudDrive;
        places.documentsInCloud = true;
        places.filesToTake = {{Location::thisMac, c.count}};
        model->setPlaces(places);
        press(s.localCard());
        ASSERT_EQ(model->storage(), Location::thisMac);
        EXPECT_EQ(
            s.localCard().options().detail,
            QStringLiteral("In Documents \u203a Pelto. Your Documents folder is kept in the cloud folder, so "
                           "they sync too."));
        ASSERT_TRUE(s.takeFilesBox().isVisible());
        EXPECT_EQ(s.takeFilesBox().title(), c.box);
        EXPECT_EQ(s.takeFilesBox().isOn(), std::optional<bool>(true));
        EXPECT_TRUE(s.takeFilesNote().isVisible());
        EXPECT_EQ(s.takeFilesNote().text(), c.note);
        // Unticked, nothing is copied and the line goes; ticked again, it comes back.
        press(s.takeFilesBox());
        EXPECT_FALSE(model->takeFiles());
        EXPECT_FALSE(s.takeFilesNote().isVisible());
        press(s.takeFilesBox());
        EXPECT_TRUE(model->takeFiles());
        EXPECT_TRUE(s.takeFilesNote().isVisible());
        press(s.cloudCard());
        EXPECT_FALSE(s.takeFilesBox().isVisible()) << "back to where the files are";
    }
}

TEST_F(OnboardingSheetTest, KeysMoveThroughTheFirstStart) {
    profile->update("Halvard", std::nullopt);
    show(Mode::firstStart);
    key(Qt::Key_Return);
    ASSERT_EQ(model->step(), Step::profile);
    EXPECT_EQ(QApplication::focusWidget(), &sheet->nameField()) << "the name field takes the keys";
    QTest::keyClicks(&sheet->nameField(), "x");
    EXPECT_EQ(model->name(), "Halvardx");
    key(Qt::Key_Escape);
    EXPECT_EQ(model->step(), Step::welcome) << "Esc on a later step goes back";
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(model->name(), "Halvardx") << "going back keeps what was typed";
    key(Qt::Key_Return);
    sheet->nameField().selectAll();
    QTest::keyClicks(&sheet->nameField(), " ");
    key(Qt::Key_Return);
    EXPECT_EQ(model->step(), Step::profile) << "a blank name holds Return";
    EXPECT_FALSE(sheet->primaryButton().isButtonEnabled());
    QTest::keyClicks(&sheet->nameField(), "Ilse");
    key(Qt::Key_Return);
    ASSERT_EQ(model->step(), Step::storage);
    OnboardingModel::StoragePlaces counting;
    counting.counting = true;
    model->setPlaces(counting);
    key(Qt::Key_Return);
    EXPECT_TRUE(closed.empty()) << "Return waits while files are counted";
    model->setPlaces({});
    key(Qt::Key_Return);
    EXPECT_EQ(closed, std::vector<bool>{true});
    EXPECT_TRUE(profile->onboardingDone());
    EXPECT_EQ(profile->name(), "Ilse");
}

TEST_F(OnboardingSheetTest, APressOutsideTheNameFieldEndsItsEditing) {
    show(Mode::profile);
    int asked = 0;
    sheet->choosePictureFile = [&asked]() -> std::optional<std::string> {
        ++asked;
        return std::nullopt;
    };
    QApplication::processEvents(); // the field takes the focus on the next turn, and reports it on the one after
    QApplication::processEvents();
    ASSERT_TRUE(sheet->nameField().hasFocus());
    // The avatar takes the press itself (it asks for a picture): the sheet's background never sees it.
    QTest::mouseClick(&sheet->avatarButton(), Qt::LeftButton, {},
                      QPoint(ProfileAvatarButton::side / 2, ProfileAvatarButton::side / 2));
    EXPECT_EQ(asked, 1) << "the press went on to the avatar";
    QApplication::processEvents();
    EXPECT_FALSE(sheet->nameField().hasFocus());
}

TEST_F(OnboardingSheetTest, EscOnTheWelcomeSkipsTheWholeSheet) {
    show(Mode::firstStart);
    key(Qt::Key_Escape);
    EXPECT_EQ(closed, std::vector<bool>{false});
    EXPECT_TRUE(profile->onboardingDone());
}

TEST_F(OnboardingSheetTest, TheAvatarTakesTheColourOthersSeeThePersonIn) {
    profile->update("Halvard", std::nullopt);
    const struct {
        const char* label;
        std::optional<std::string> user;
    } cases[] = {{"with a user id: its peer colour", "ormand"}, {"without one: the accent", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        profile->setUser(c.user);
        OnboardingSheet& s = show(Mode::profile);
        const QColor expected = PresenceColors::userColor(c.user).resolve(appearanceOf(s.palette()));
        if (c.user) {
            ASSERT_NE(expected, DS::Color::accent.resolve(appearanceOf(s.palette())))
                << "this user's colour tells itself from the accent";
        }
        // Left of the letter, inside the disc.
        const QImage face = s.avatarButton().grab().toImage();
        const QColor seen = face.pixelColor(face.width() / 6, face.height() / 2);
        EXPECT_LE(std::abs(seen.red() - expected.red()) + std::abs(seen.green() - expected.green()) +
                      std::abs(seen.blue() - expected.blue()),
                  6)
            << seen.name().toStdString() << " for " << expected.name().toStdString();
    }
}

TEST_F(OnboardingSheetTest, GrabsOfEveryStepAtBothRatios) {
    for (const qreal ratio : {1.0, 2.0}) {
        for (const Mode mode : {Mode::firstStart, Mode::profile, Mode::storage}) {
            OnboardingSheet& s = show(mode);
            for (std::size_t i = 0; i < model->steps().size(); ++i) {
                if (i > 0)
                    model->next();
                QImage image(QSize(480, 416) * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::transparent);
                s.render(&image);
                const QString name = QStringLiteral(PELTO_UI_PICTURES "/onboarding-%1-%2@%3x.png")
                                         .arg(int(mode))
                                         .arg(int(model->step()))
                                         .arg(int(ratio));
                ASSERT_TRUE(QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES))); // also when this test runs first
                EXPECT_TRUE(image.save(name)) << name.toStdString();
                // The panel colour fills the corners inside the sheet's edge, which runs all around
                // (the window behind must not seem to go on into the sheet); the title is drawn
                // somewhere on the top half.
                const int in = int(2 * ratio);
                EXPECT_EQ(image.pixelColor(in, in), QColor(Qt::white));
                const QColor edge(0xEB, 0xEB, 0xEB);
                const int w = image.width(), h = image.height();
                for (const QPoint at :
                     {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
                    EXPECT_EQ(image.pixelColor(at), edge) << at.x() << "," << at.y();
                bool ink = false;
                for (int y = 0; y < image.height() / 2 && !ink; ++y)
                    for (int x = 0; x < image.width() && !ink; ++x)
                        ink = image.pixelColor(x, y).value() < 128;
                EXPECT_TRUE(ink) << "nothing drawn on step " << int(model->step());
            }
        }
    }
}

// Every step at the sheet's fixed size, in every account state the profile sheet tells: each text has
// all the lines its width needs and stays above the footer, so no paragraph is cut mid-sentence.
TEST_F(OnboardingSheetTest, EveryStepFitsItsTextsAboveTheFooter) {
    using ICloud = OnboardingModel::ICloud;
    const std::vector<ICloud> states{ICloud::checking,   ICloud::signedIn,   ICloud::signedOut,
                                     ICloud::notReady,   ICloud::restricted, ICloud::notSetUp,
                                     ICloud::unreachable};
    for (const Mode mode : {Mode::firstStart, Mode::profile, Mode::storage, Mode::email}) {
        for (const ICloud state : states) {
            OnboardingSheet& s = show(mode);
            model->setEmailAvailable(true);
            model->setICloud(state);
            for (std::size_t i = 0; i < model->steps().size(); ++i) {
                if (i > 0)
                    model->next();
                SCOPED_TRACE(testing::Message() << "mode " << int(mode) << ", step " << int(model->step())
                                                << ", account state " << int(state));
                QApplication::processEvents(); // the layouts settle as they do on screen
                ASSERT_EQ(s.size(), QSize(480, 416));
                const int footerTop = s.primaryButton().mapTo(&s, QPoint(0, 0)).y() - 24;
                const QRect content(32, 40, 480 - 64, footerTop - 40);
                for (const std::string& fault : cutTexts(s, content.united(QRect(0, footerTop, 480, 416))))
                    ADD_FAILURE() << fault;
                for (const QWidget* w : s.findChildren<const QWidget*>())
                    if (w->isVisibleTo(&s) && qobject_cast<const QLabel*>(w) &&
                        !s.primaryButton().isAncestorOf(w) && !s.secondaryButton().isAncestorOf(w)) {
                        EXPECT_TRUE(content.contains(QRect(w->mapTo(&s, QPoint(0, 0)), w->size())))
                            << describe(*w) << " reaches into the footer or past the content's edge";
                    }
            }
            if (mode == Mode::storage || mode == Mode::email)
                break; // the account is told only on the welcome and the profile sheet
        }
    }
}

} // namespace
} // namespace pelto::test
