// The e-mail step: the model's rules of what may be saved and what is signed up, as tables, and the
// step on real widgets offscreen: the line under the field by focus, Esc in the field through the
// application's routing, the status blocks, and grabs of the step at both device ratios.

#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/Toggles.h"
#include "ui/onboarding/OnboardingEmailStep.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingSheet.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace pelto::test {
namespace {

using Mode = OnboardingModel::Mode;
using Step = OnboardingModel::Step;
using ICloud = OnboardingModel::ICloud;

const std::string sampleAddress = "halvard@example.com";

class OnboardingEmailTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<SettingsStore>(dir.filePath("settings.ini").toStdString());
        profile = std::make_unique<UserProfile>(*settings, std::nullopt);
    }
    /// A model on its e-mail step with sign-up offered or not, its answers logged.
    OnboardingModel& make(Mode mode, bool offered, bool toEmail = true) {
        sheet.reset();
        log.clear();
        model = std::make_unique<OnboardingModel>(mode, *profile);
        model->onClose = [this](bool finished) { log.push_back(finished ? "close finished" : "close"); };
        model->onSubscribe = [this](const std::string& a) { log.push_back("subscribe " + a); };
        model->onUnsubscribe = [this] { log.push_back("unsubscribe"); };
        model->setEmailAvailable(offered);
        if (mode == Mode::firstStart && toEmail)
            while (model->step() != Step::email && !model->isLast())
                model->next();
        return *model;
    }
    void subscribed(const std::string& address, bool pending = false) {
        model->setSubscription({address, 1765800000.0, pending});
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<UserProfile> profile;
    std::unique_ptr<OnboardingModel> model;
    std::unique_ptr<OnboardingSheet> sheet;
    std::vector<std::string> log;
};

TEST_F(OnboardingEmailTest, TheStepIsThereOnlyWhileSignUpIsOffered) {
    OnboardingModel& m = make(Mode::firstStart, false);
    EXPECT_EQ(m.steps(), (std::vector<Step>{Step::welcome, Step::profile, Step::storage}));
    EXPECT_TRUE(m.isLast());
    m.setEmailAvailable(true);
    EXPECT_EQ(m.steps().back(), Step::email);
    EXPECT_FALSE(m.isLast()) << "the storage step is no longer the last";
    OnboardingModel& editor = make(Mode::email, false);
    EXPECT_FALSE(editor.canContinue()) << "the e-mail editor has nothing to save without sign-up";
    editor.next();
    editor.dismiss();
    EXPECT_EQ(log, std::vector<std::string>{"close"});
}

TEST_F(OnboardingEmailTest, WhatMayBeSavedAndWhatIsSignedUp) {
    struct Case {
        const char* label;
        Mode mode;
        std::optional<std::string> signedUp;
        std::string typed;
        bool consent;
        bool canContinue;
        bool problem;
        std::optional<std::string> hint;
        std::vector<std::string> answers; // after Return, when it may go on
    };
    const std::string tick = "Tick the box to sign up, or leave the address empty.";
    const std::string enter = "Enter your address to sign up, or untick the box.";
    const std::string useUnsubscribe = "Enter an address, or use Unsubscribe.";
    const std::vector<Case> cases{
        {"empty address skips", Mode::firstStart, {}, "", false, true, false, {}, {"close finished"}},
        {"malformed address blocks", Mode::firstStart, {}, "halvard@example", false, false, true, {}, {}},
        {"malformed with the box", Mode::firstStart, {}, "abc", true, false, true, {}, {}},
        {"good address, no box",
         Mode::firstStart,
         {},
         " " + sampleAddress + " ",
         false,
         true,
         false,
         tick,
         {"close finished"}},
        {"box and address sign up trimmed",
         Mode::firstStart,
         {},
         "  " + sampleAddress + "\n",
         true,
         true,
         false,
         {},
         {"subscribe " + sampleAddress, "close finished"}},
        {"box without address signs up nothing",
         Mode::firstStart,
         {},
         "  ",
         true,
         true,
         false,
         enter,
         {"close finished"}},
        {"sign-up from elsewhere kept",
         Mode::firstStart,
         sampleAddress,
         sampleAddress,
         true,
         true,
         false,
         {},
         {"close finished"}},
        {"other letter case is the same",
         Mode::email,
         sampleAddress,
         "Halvard@Example.com",
         true,
         true,
         false,
         {},
         {"close finished"}},
        {"another address replaces",
         Mode::email,
         sampleAddress,
         "ilse@example.org",
         true,
         true,
         false,
         {},
         {"subscribe ilse@example.org", "close finished"}},
        {"unticked while signed up",
         Mode::email,
         sampleAddress,
         sampleAddress,
         false,
         true,
         false,
         {},
         {"unsubscribe", "close finished"}},
        {"emptied with the box ticked",
         Mode::email,
         sampleAddress,
         "",
         true,
         false,
         false,
         useUnsubscribe,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OnboardingModel& m = make(c.mode, true);
        ASSERT_EQ(m.step(), Step::email);
        if (c.signedUp)
            subscribed(*c.signedUp);
        m.setEmail(c.typed);
        m.setEmailConsent(c.consent);
        EXPECT_EQ(m.canContinue(), c.canContinue);
        EXPECT_EQ(m.emailProblem().has_value(), c.problem);
        if (c.problem) {
            EXPECT_EQ(*m.emailProblem(), "This doesn't look like an email address.");
        }
        EXPECT_EQ(m.emailHint(), c.hint);
        EXPECT_FALSE(m.emailSubmitTried());
        m.next();
        EXPECT_EQ(m.emailSubmitTried(), c.problem) << "Return with a problem marks the step as tried";
        EXPECT_EQ(log, c.answers);
    }
}

TEST_F(OnboardingEmailTest, UnsubscribeEndsTheSignUpAtOnce) {
    OnboardingModel& m = make(Mode::email, true);
    m.unsubscribe();
    EXPECT_TRUE(log.empty()) << "nothing to end";
    EXPECT_FALSE(m.justUnsubscribed());
    subscribed(sampleAddress);
    m.setEmail(sampleAddress);
    m.setEmailConsent(true);
    m.unsubscribe();
    EXPECT_EQ(log, std::vector<std::string>{"unsubscribe"});
    EXPECT_FALSE(m.subscription().email);
    EXPECT_FALSE(m.subscription().since);
    EXPECT_EQ(m.email(), "");
    EXPECT_FALSE(m.emailConsent());
    EXPECT_TRUE(m.justUnsubscribed());
    m.next();
    EXPECT_EQ(log, (std::vector<std::string>{"unsubscribe", "close finished"}))
        << "saving afterwards adds nothing";
}

TEST_F(OnboardingEmailTest, FinishingAFirstStartAppliesInOrder) {
    OnboardingModel& m = make(Mode::firstStart, true);
    m.onStorage = [this](FileStorage::Location, bool) { log.push_back("storage"); };
    m.setEmail(sampleAddress);
    m.setEmailConsent(true);
    m.next();
    EXPECT_EQ(log, (std::vector<std::string>{"storage", "subscribe " + sampleAddress, "close finished"}));
    EXPECT_TRUE(profile->onboardingDone());
    // Sign-up withdrawn before the end: the e-mail step is gone and nothing is signed up.
    OnboardingModel& later = make(Mode::firstStart, true);
    later.setEmail(sampleAddress);
    later.setEmailConsent(true);
    later.setEmailAvailable(false);
    later.finish();
    EXPECT_EQ(log, std::vector<std::string>{"close finished"});
}

TEST_F(OnboardingEmailTest, EveryAccountStateSaysWhatItIsAndOffersWhatHelps) {
    const std::vector<std::pair<ICloud, std::optional<std::string>>> states{
        {ICloud::signedIn, "Switch or Sign Out\u2026"},
        {ICloud::signedOut, "Sign In\u2026"},
        {ICloud::notReady, "Open Account Settings"},
        {ICloud::restricted, "Open Account Settings"},
        {ICloud::unreachable, "Open Account Settings"},
        {ICloud::checking, std::nullopt},
        {ICloud::notSetUp, std::nullopt},
    };
    std::set<std::string> titles;
    for (const auto& [state, action] : states) {
        const OnboardingModel::AccountTexts texts = OnboardingModel::accountTexts(state);
        EXPECT_EQ(texts.action, action) << int(state);
        EXPECT_FALSE(texts.detail.empty());
        EXPECT_FALSE(texts.actionHelp.empty());
        titles.insert(texts.title);
    }
    EXPECT_EQ(titles.size(), states.size()) << "seven different titles";
    EXPECT_EQ(OnboardingModel::accountTexts(ICloud::checking).detail,
              OnboardingModel::accountTexts(ICloud::signedIn).detail);
    EXPECT_GT(OnboardingModel::accountTexts(ICloud::signedIn).actionHelp.size(),
              OnboardingModel::accountTexts(ICloud::signedOut).actionHelp.size())
        << "the signed-in button explains more";
}

// ---- On the sheet

class EmailSheetTest : public OnboardingEmailTest {
protected:
    OnboardingSheet& show(Mode mode, bool offered = true, bool toEmail = true) {
        make(mode, offered, toEmail);
        sheet = std::make_unique<OnboardingSheet>(*model);
        sheet->show();
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        settle();
        return *sheet;
    }
    /// Lets the deferred focus reports arrive.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    void key(int k) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.get(), Qt::Key(k));
        settle();
    }
    [[nodiscard]] OnboardingEmailStep& step() const { return sheet->emailStep(); }
    [[nodiscard]] QString line() const { return step().messageLine().text(); }
    [[nodiscard]] QColor lineColour() const {
        return step().messageLine().palette().color(QPalette::WindowText);
    }
};

TEST_F(EmailSheetTest, TheStepComesUpWithTheCaretInTheAddressField) {
    show(Mode::firstStart, true, false);
    key(Qt::Key_Return); // welcome
    ASSERT_EQ(model->step(), Step::profile);
    ASSERT_EQ(QApplication::focusWidget(), &sheet->nameField());
    sheet->nameField().selectAll();
    QTest::keyClicks(&sheet->nameField(), "Halvard");
    key(Qt::Key_Return);
    ASSERT_EQ(model->step(), Step::storage);
    EXPECT_EQ(sheet->primaryButton().title(), "Continue") << "the e-mail step follows";
    key(Qt::Key_Return);
    ASSERT_EQ(model->step(), Step::email);
    EXPECT_EQ(QApplication::focusWidget(), &step().field());
    EXPECT_TRUE(step().fieldFocused());
    EXPECT_EQ(sheet->primaryButton().title(), "Get Started");
    EXPECT_EQ(sheet->dots()->count(), 4);
    EXPECT_EQ(sheet->dots()->current(), 3);
    EXPECT_EQ(step().heading().text(), "Stay in the loop");
    EXPECT_TRUE(step().consentHint().isVisibleTo(sheet.get()));
}

TEST_F(EmailSheetTest, AProblemWaitsUntilTheFieldIsLeftOrContinueWasPressed) {
    show(Mode::email);
    ASSERT_EQ(QApplication::focusWidget(), &step().field()) << "a one-step sheet opens ready for typing";
    EXPECT_EQ(line(), " ") << "no problem and no hint: one blank line";
    EXPECT_TRUE(step().messageLine().accessibleName().isEmpty());
    const int blankHeight = step().messageLine().sizeHint().height();
    QTest::keyClicks(&step().field(), "abc");
    settle();
    EXPECT_EQ(model->email(), "abc");
    EXPECT_EQ(line(), " ") << "no problem while typing";
    // A click on the sheet's background ends the editing.
    QTest::mouseClick(sheet.get(), Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    EXPECT_FALSE(step().fieldFocused());
    EXPECT_EQ(line(), "This doesn't look like an email address.");
    EXPECT_EQ(lineColour(), DS::Color::warning.resolve(appearanceOf(sheet->palette())));
    EXPECT_EQ(step().messageLine().sizeHint().height(), blankHeight) << "the line keeps its height";
    // Back in the field the problem hides again, until Return was pressed.
    step().field().setFocus();
    settle();
    EXPECT_EQ(line(), " ");
    key(Qt::Key_Return);
    EXPECT_TRUE(log.empty()) << "a bad address does not save";
    EXPECT_TRUE(model->emailSubmitTried());
    EXPECT_EQ(QApplication::focusWidget(), &step().field());
    EXPECT_EQ(line(), "This doesn't look like an email address.") << "shown while the field keeps the focus";
    EXPECT_FALSE(sheet->primaryButton().isButtonEnabled());
}

TEST_F(EmailSheetTest, EscInTheFieldUndoesTheTypingFirstThenReachesTheSheet) {
    struct Case {
        const char* label;
        Mode mode;
        int forward;                     // Return presses before the step (first start)
        std::vector<std::string> after2; // the log after the second Esc
        Step stepAfter2;
    };
    const std::vector<Case> cases{
        {"e-mail editor", Mode::email, 0, {"close"}, Step::email},
        {"first start", Mode::firstStart, 0, {}, Step::storage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        profile->update("Halvard", std::nullopt);
        show(c.mode);
        while (model->step() != Step::email)
            key(Qt::Key_Return);
        model->setEmail("kept@example.com");
        step().field().clearFocus();
        step().field().setFocus();
        settle();
        QTest::keyClicks(&step().field(), "abc");
        EXPECT_EQ(model->email(), "kept@example.comabc");
        key(Qt::Key_Escape);
        EXPECT_EQ(model->email(), "kept@example.com") << "the text as it was when the focus came";
        EXPECT_EQ(step().field().text(), "kept@example.com");
        EXPECT_TRUE(log.empty()) << "the sheet stays open";
        EXPECT_EQ(model->step(), Step::email);
        key(Qt::Key_Escape);
        EXPECT_EQ(log, c.after2);
        EXPECT_EQ(model->step(), c.stepAfter2);
    }
}

TEST_F(EmailSheetTest, ReturnInTheFieldSubmitsWhatItShows) {
    show(Mode::email);
    model->setEmailConsent(true);
    // The field shows more than the model has heard of (typed text not yet reported).
    step().field().setText(QString::fromStdString(sampleAddress));
    ASSERT_EQ(model->email(), "");
    key(Qt::Key_Return);
    EXPECT_EQ(log, (std::vector<std::string>{"subscribe " + sampleAddress, "close finished"}));
}

TEST_F(EmailSheetTest, TheConsentBoxAndTheHintFollowEachOther) {
    show(Mode::email);
    QTest::keyClicks(&step().field(), QString::fromStdString(sampleAddress));
    settle();
    EXPECT_EQ(line(), "Tick the box to sign up, or leave the address empty.");
    QTest::mouseClick(&step().consentBox(), Qt::LeftButton, {}, QPoint(8, 16));
    settle();
    EXPECT_TRUE(model->emailConsent());
    EXPECT_EQ(line(), " ");
    EXPECT_FALSE(step().consentHint().isVisibleTo(sheet.get())) << "no Preferences hint inside Preferences";
    EXPECT_EQ(step().heading().text(), "Email updates");
}

TEST_F(EmailSheetTest, StatusBlocks) {
    struct Case {
        const char* label;
        bool offered;
        ICloud state;
        std::optional<std::string> signedUp;
        bool pending;
        bool unsubscribeFirst;
        QStringList texts;
        std::vector<QString> buttons;
    };
    const QString since =
        QStringLiteral("Since ") +
        QLocale().toString(QDateTime::fromSecsSinceEpoch(1765800000).date(), QStringLiteral("MMM d, yyyy"));
    const QString needs =
        "Sign in to your sharing account in Preferences \u203a Sharing Account\u2026 to sign up.";
    const std::vector<Case> cases{
        {"subscribed and synced",
         true,
         ICloud::signedIn,
         sampleAddress,
         false,
         false,
         {"Subscribed as " + QString::fromStdString(sampleAddress), since},
         {"Unsubscribe"}},
        {"subscribed, waiting",
         true,
         ICloud::signedIn,
         sampleAddress,
         true,
         false,
         {"Subscribed as " + QString::fromStdString(sampleAddress),
          "Waiting for the sharing account; it's saved as soon as it's reachable."},
         {"Unsubscribe"}},
        {"unsubscribed",
         true,
         ICloud::signedIn,
         sampleAddress,
         false,
         true,
         {"Unsubscribed. Your address was deleted."},
         {}},
        {"unsubscribed, waiting",
         true,
         ICloud::signedIn,
         sampleAddress,
         true,
         true,
         {"Unsubscribed. The address is deleted as soon as the sharing account is reachable."},
         {}},
        {"checking",
         false,
         ICloud::checking,
         {},
         false,
         false,
         {"Couldn't reach the sharing account",
          "Your address is kept with your sharing account. Try again when this computer is online."},
         {}},
        {"not offered while signed in",
         false,
         ICloud::signedIn,
         {},
         false,
         false,
         {"Not available", "This version of Pelto doesn't offer sign-up yet."},
         {}},
        {"no account",
         false,
         ICloud::signedOut,
         {},
         false,
         false,
         {"Needs a sharing account", needs},
         {"Open Account Settings"}},
        {"still subscribed, not offered",
         false,
         ICloud::signedIn,
         sampleAddress,
         false,
         false,
         {"Subscribed as " + QString::fromStdString(sampleAddress), since, "Not available",
          "This version of Pelto doesn't offer sign-up yet."},
         {"Unsubscribe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        show(Mode::email, c.offered);
        int opened = 0;
        model->openICloudSettings = [&opened] { ++opened; };
        model->setICloud(c.state);
        if (c.signedUp)
            model->setSubscription({c.signedUp, 1765800000.0, c.pending});
        if (c.unsubscribeFirst) {
            QWidget* unsubscribe = step().button("Unsubscribe");
            ASSERT_NE(unsubscribe, nullptr);
            QTest::mouseClick(unsubscribe, Qt::LeftButton);
            settle();
            EXPECT_EQ(log, std::vector<std::string>{"unsubscribe"});
            EXPECT_EQ(sheet->secondaryToolTip(), "Close; you stay unsubscribed");
            model->setSubscription({std::nullopt, std::nullopt, c.pending});
        }
        EXPECT_EQ(step().shownTexts(), c.texts);
        for (const QString& title :
             {QStringLiteral("Unsubscribe"), QStringLiteral("Open Account Settings")}) {
            const bool wanted = std::find(c.buttons.begin(), c.buttons.end(), title) != c.buttons.end();
            EXPECT_EQ(step().button(title) != nullptr, wanted) << title.toStdString();
        }
        if (QWidget* open = step().button("Open Account Settings")) {
            settle();
            EXPECT_TRUE(open->isVisible());
            QTest::mouseClick(open, Qt::LeftButton);
            EXPECT_EQ(opened, 1);
        }
        EXPECT_EQ(step().fieldBox().isVisibleTo(sheet.get()), c.offered);
    }
}

TEST_F(EmailSheetTest, GrabsOfTheStepAtBothRatios) {
    for (const qreal ratio : {1.0, 2.0}) {
        for (const bool offered : {true, false}) {
            show(Mode::email, offered);
            model->setICloud(offered ? ICloud::signedIn : ICloud::signedOut);
            model->setSubscription({sampleAddress, 1765800000.0, false});
            QImage image(QSize(480, 416) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            sheet->render(&image);
            const QString name = QStringLiteral(PELTO_UI_PICTURES "/onboarding-email-%1@%2x.png")
                                     .arg(offered ? "offered" : "not-offered")
                                     .arg(int(ratio));
            ASSERT_TRUE(QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES))); // also when this test runs first
            EXPECT_TRUE(image.save(name)) << name.toStdString();
            // Something is drawn in the lower half too: the field or the not-available block.
            bool ink = false;
            for (int y = image.height() / 3; y < image.height() * 3 / 4 && !ink; ++y)
                for (int x = 0; x < image.width() && !ink; ++x)
                    ink = image.pixelColor(x, y).value() < 160;
            EXPECT_TRUE(ink);
        }
    }
}

} // namespace
} // namespace pelto::test

namespace pelto::test {
namespace {

TEST_F(EmailSheetTest, TheAccountOnTheWelcomeStepAndInTheProfileSheet) {
    struct Case {
        Mode mode;
        ICloud state;
        QStringList texts;
    };
    const QString worksHere = "Pelto works fully on this computer. Sign in to share files.";
    const auto title = [](ICloud s) {
        return QString::fromStdString(OnboardingModel::accountTexts(s).title);
    };
    const auto detail = [](ICloud s) {
        return QString::fromStdString(OnboardingModel::accountTexts(s).detail);
    };
    const std::vector<Case> cases{
        {Mode::firstStart, ICloud::checking, {title(ICloud::checking)}},
        {Mode::firstStart, ICloud::signedIn, {title(ICloud::signedIn)}},
        {Mode::firstStart, ICloud::signedOut, {title(ICloud::signedOut), worksHere, "Open Account Settings"}},
        {Mode::firstStart, ICloud::unreachable, {title(ICloud::unreachable), worksHere}},
        {Mode::profile,
         ICloud::signedIn,
         {"Sharing account", title(ICloud::signedIn), "Switch or Sign Out\u2026", detail(ICloud::signedIn)}},
        {Mode::profile,
         ICloud::notSetUp,
         {"Sharing account", title(ICloud::notSetUp), detail(ICloud::notSetUp)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        show(c.mode, false, false);
        model->setICloud(c.state);
        settle();
        QStringList shown = sheet->accountTexts();
        shown.removeAll(QString()); // the button's own parts
        for (const QString& text : c.texts)
            EXPECT_TRUE(shown.contains(text))
                << text.toStdString() << " in " << shown.join('|').toStdString();
        for (QWidget* w : sheet->findChildren<QWidget*>()) {
            if (w->accessibleName() == title(c.state) && w->isVisible()) {
                EXPECT_GT(w->height(), 8) << "the status line takes room on screen";
            }
        }
    }
}

} // namespace
} // namespace pelto::test
