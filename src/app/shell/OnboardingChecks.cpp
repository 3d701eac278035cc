#include "app/shell/OnboardingChecks.h"

#include "services/EmailAddress.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/onboarding/OnboardingGallery.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingSheet.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <set>

namespace pelto {

namespace onboardingchecks {

using Mode = OnboardingModel::Mode;
using Step = OnboardingModel::Step;
using ICloud = OnboardingModel::ICloud;
using Location = FileStorage::Location;

const std::string address = "halvard@example.com";
const std::string malformed = "halvard@example";

void wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

/// One sheet on screen over a fresh profile, with what it answered.
struct Sheet {
    std::unique_ptr<UserProfile> profile;
    std::unique_ptr<OnboardingModel> model;
    std::unique_ptr<OnboardingSheet> view;
    std::optional<bool> closed;
    std::optional<std::pair<Location, bool>> storage;
    std::vector<std::string> subscribed;

    Sheet(SettingsStore& settings, Mode mode, const std::function<void(OnboardingModel&)>& before = {}) {
        for (const std::string& key : settings.keys())
            settings.remove(key);
        profile = std::make_unique<UserProfile>(settings, std::nullopt);
        model = std::make_unique<OnboardingModel>(mode, *profile);
        model->onClose = [this](bool finished) { closed = finished; };
        model->onStorage = [this](Location where, bool take) { storage = std::pair(where, take); };
        model->onSubscribe = [this](const std::string& a) { subscribed.push_back(a); };
        if (before)
            before(*model);
        view = std::make_unique<OnboardingSheet>(*model);
        view->move(-20000, -20000);
        view->show();
        view->raise();
        view->activateWindow();
        wait(300);
    }
    ~Sheet() {
        view.reset();
        model.reset();
    }
    /// One key, pressed and released where the application sends keys: the focused widget, else the
    /// sheet; an ignored key travels on to the parents as usual.
    void press(Qt::Key key) const {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
        const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QStringLiteral("\x1b");
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), &up);
        wait(150);
    }
    /// Replaces the focused field's text by typing; false when no text field has the focus.
    bool type(const std::string& text) const {
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!field || field->window() != view.get())
            return false;
        field->selectAll();
        for (const QChar c : QString::fromStdString(text)) {
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &down);
        }
        wait(100);
        return true;
    }
    [[nodiscard]] bool textFocused() const {
        const QWidget* focused = QApplication::focusWidget();
        return qobject_cast<const QLineEdit*>(focused) && focused->window() == view.get();
    }
};

struct Checks {
    std::vector<std::string> failed;
    void expect(bool holds, const std::string& name) {
        if (!holds)
            failed.push_back(name);
    }
};

} // namespace onboardingchecks

using namespace onboardingchecks;

std::vector<std::string> OnboardingChecks::keyChecks() {
    QTemporaryDir folder;
    if (!folder.isValid())
        return {"keys: no throw-away settings could be made, so no sheet was tried"};
    SettingsStore settings(folder.filePath(QStringLiteral("PeltoOnboardingKeyCheck.ini")).toStdString());
    const std::optional<std::string>& photo = OnboardingGallery::samplePhoto();
    Checks c;
    {
        Sheet s(settings, Mode::firstStart);
        s.press(Qt::Key_Return);
        c.expect(s.model->step() == Step::profile, "Return on the welcome step goes to the profile step");
        wait(200);
        c.expect(s.type("Probe Person"), "the name field has focus on the profile step");
        s.press(Qt::Key_Return);
        c.expect(s.model->step() == Step::storage && !s.closed,
                 "Return on the profile step goes to where files live");
        s.model->setStorage(Location::thisMac);
        s.press(Qt::Key_Escape);
        c.expect(s.model->step() == Step::profile && s.model->name() == "Probe Person",
                 "Esc on the storage step goes back to the profile");
        s.press(Qt::Key_Return);
        s.press(Qt::Key_Return);
        c.expect(s.closed == true && s.profile->name() == "Probe Person" && s.profile->onboardingDone() &&
                     s.storage && s.storage->first == Location::thisMac,
                 "Return on the last step saves profile and storage and closes");
    }
    {
        Sheet s(settings, Mode::firstStart);
        s.press(Qt::Key_Return);
        wait(200);
        (void)s.type("Kept Name");
        s.press(Qt::Key_Escape);
        c.expect(s.model->step() == Step::welcome && !s.closed && s.model->name() == "Kept Name",
                 "Esc on the profile step goes back and keeps what was typed");
        s.press(Qt::Key_Escape);
        c.expect(s.closed == false && !s.profile->customName() && s.profile->onboardingDone(),
                 "Esc on the welcome step skips; onboarding is not shown again");
    }
    {
        Sheet s(settings, Mode::profile);
        s.model->setICloud(ICloud::signedOut);
        (void)s.type("Half Typed");
        s.model->setICloud(ICloud::signedIn);
        wait(150);
        c.expect(s.model->name() == "Half Typed" && s.textFocused(),
                 "an account answer leaves what is being typed alone");
        c.expect(s.type("   "), "the profile editor focuses the name");
        s.press(Qt::Key_Return);
        c.expect(!s.closed, "an empty name cannot be saved");
        s.model->startCropping(OnboardingGallery::sampleImage());
        wait(150);
        s.press(Qt::Key_Escape);
        c.expect(!s.model->cropping() && !s.closed, "Esc while placing a picture ends only that");
        s.model->startCropping(OnboardingGallery::sampleImage());
        wait(150);
        s.press(Qt::Key_Return);
        c.expect(!s.model->cropping() && s.model->photo() && !s.closed,
                 "Return while placing a picture applies it");
        s.press(Qt::Key_Escape);
        c.expect(s.closed == false && !s.profile->photo() && !s.profile->onboardingDone(),
                 "Esc in the profile editor cancels without saving");
    }
    {
        Sheet s(settings, Mode::firstStart);
        s.press(Qt::Key_Return);
        wait(200);
        s.profile->adopt("Halvard from the cloud", photo, 10);
        wait(200);
        c.expect(s.model->name() == "Halvard from the cloud" && s.model->photo() == photo,
                 "a profile that arrives later fills the sheet");
        (void)s.type("Typed Here");
        s.profile->adopt("Another Name", photo, 20);
        wait(200);
        c.expect(s.model->name() == "Typed Here" && s.model->photo() == photo,
                 "a typed name stays when a profile arrives");
        s.press(Qt::Key_Return);
        s.press(Qt::Key_Return);
        c.expect(s.closed == true && s.profile->name() == "Typed Here" && s.profile->photo() == photo,
                 "Get Started keeps the picture from the cloud");
    }
    {
        Sheet s(settings, Mode::profile);
        s.model->startCropping(OnboardingGallery::sampleImage());
        s.profile->adopt("During Crop", photo, 25);
        wait(200);
        s.press(Qt::Key_Escape);
        c.expect(!s.model->cropping() && s.model->photo() == photo,
                 "a picture that arrives while placing one is kept when that is cancelled");
        s.profile->adopt("Arrived", photo, 30);
        wait(200);
        s.press(Qt::Key_Return);
        c.expect(s.closed == true && s.profile->photo() == photo && s.profile->name() == "Arrived",
                 "the profile editor never saves an older state over a newer one");
    }
    {
        Sheet s(settings, Mode::storage);
        OnboardingModel::StoragePlaces places;
        s.model->setPlaces(places);
        s.model->setStorage(Location::iCloudDrive);
        wait(100);
        s.press(Qt::Key_Return);
        c.expect(!s.closed && !s.storage, "the cloud folder cannot be saved while it is not available");
        places.cloudAvailable = true;
        places.counting = true;
        s.model->setPlaces(places);
        wait(100);
        s.press(Qt::Key_Return);
        c.expect(!s.closed, "Save waits while the files are being counted");
        places.counting = false;
        places.filesToTake = {{Location::iCloudDrive, 3}};
        s.model->setPlaces(places);
        wait(100);
        s.press(Qt::Key_Return);
        c.expect(s.closed == true && s.storage == std::pair(Location::iCloudDrive, true),
                 "Save moves the files along when asked");
    }
    {
        Sheet s(settings, Mode::storage);
        s.press(Qt::Key_Escape);
        c.expect(s.closed == false && !s.storage, "Esc in the storage choice changes nothing");
    }
    const auto offered = [](OnboardingModel& m) { m.setEmailAvailable(true); };
    {
        Sheet s(settings, Mode::email, offered);
        wait(200);
        c.expect(s.type(malformed), "the email editor focuses the address");
        s.press(Qt::Key_Return);
        c.expect(!s.closed && s.model->emailSubmitTried(),
                 "Return with a bad address does not save and shows why");
        s.press(Qt::Key_Escape);
        c.expect(!s.closed && s.model->email().empty(), "the first Esc in the field undoes the typing");
        s.press(Qt::Key_Escape);
        c.expect(s.closed == false && s.subscribed.empty(), "the next Esc cancels without signing up");
    }
    {
        Sheet s(settings, Mode::email, offered);
        wait(200);
        (void)s.type(address);
        s.press(Qt::Key_Return);
        c.expect(s.closed == true && s.subscribed.empty(), "Return without the box saves nothing");
    }
    {
        Sheet s(settings, Mode::email, offered);
        wait(200);
        (void)s.type(address);
        s.model->setEmailConsent(true);
        s.press(Qt::Key_Return);
        c.expect(s.closed == true && s.subscribed == std::vector<std::string>{address},
                 "Return with the box ticked signs up");
    }
    for (std::string& name : c.failed)
        name = "keys: " + name;
    return c.failed;
}

std::vector<std::string> OnboardingChecks::accountChecks() {
    const std::vector<ICloud> order{ICloud::signedIn,   ICloud::signedOut,   ICloud::notReady,
                                    ICloud::restricted, ICloud::unreachable, ICloud::checking,
                                    ICloud::notSetUp};
    const std::vector<std::optional<std::string>> expected{"Switch or Sign Out\u2026",
                                                           "Sign In\u2026",
                                                           "Open Account Settings",
                                                           "Open Account Settings",
                                                           "Open Account Settings",
                                                           std::nullopt,
                                                           std::nullopt};
    std::vector<std::optional<std::string>> actions;
    std::set<std::string> titles;
    bool detailed = true;
    for (const ICloud state : order) {
        const OnboardingModel::AccountTexts texts = OnboardingModel::accountTexts(state);
        actions.push_back(texts.action);
        titles.insert(texts.title);
        detailed = detailed && !texts.detail.empty();
    }
    std::vector<std::string> failed;
    if (actions != expected)
        failed.emplace_back("account: signing in, or switching and signing out, is offered where it helps");
    if (titles.size() != order.size() || !detailed)
        failed.emplace_back("account: every state says what it is");
    return failed;
}

std::vector<std::string>
OnboardingChecks::emailChecks(const std::function<std::vector<std::string>()>& serviceChecks) {
    std::vector<std::string> failed = accountChecks();
    QTemporaryDir folder;
    if (!folder.isValid()) {
        failed.emplace_back("email: no throw-away settings could be made, so the email rules were not tried");
        return failed;
    }
    SettingsStore settings(folder.filePath(QStringLiteral("PeltoEmailCheck.ini")).toStdString());
    UserProfile profile(settings, std::nullopt);
    Checks c;
    std::vector<std::unique_ptr<OnboardingModel>> models;
    std::vector<std::string> log;
    const auto model = [&](Mode mode, bool available) -> OnboardingModel& {
        log.clear();
        models.push_back(std::make_unique<OnboardingModel>(mode, profile));
        OnboardingModel& m = *models.back();
        m.setEmailAvailable(available);
        m.onSubscribe = [&log](const std::string& a) { log.push_back("subscribe " + a); };
        m.onUnsubscribe = [&log] { log.emplace_back("unsubscribe"); };
        return m;
    };
    const auto toEmail = [](OnboardingModel& m) {
        m.setName("Halvard Quist");
        while (m.step() != Step::email && !m.isLast())
            m.next();
    };
    {
        OnboardingModel& m = model(Mode::firstStart, false);
        const std::vector<Step> steps = m.steps();
        c.expect(std::find(steps.begin(), steps.end(), Step::email) == steps.end(),
                 "without the sharing account the first start has no email step");
    }
    {
        OnboardingModel& m = model(Mode::firstStart, true);
        c.expect(m.steps().back() == Step::email, "with the sharing account the email step comes last");
        toEmail(m);
        c.expect(m.step() == Step::email && m.canContinue(), "an empty address can be skipped");
        m.setEmail(malformed);
        c.expect(!m.canContinue() && m.emailProblem(), "a bad address blocks Get Started");
        m.setEmail(" " + address + " ");
        c.expect(m.canContinue() && m.emailHint(), "a good address without the box says it needs the box");
        m.next();
        c.expect(log.empty(), "without the box nothing is signed up");
    }
    {
        OnboardingModel& m = model(Mode::firstStart, true);
        toEmail(m);
        m.setEmail(address);
        m.setEmailConsent(true);
        m.next();
        c.expect(log == std::vector<std::string>{"subscribe " + address},
                 "the ticked box signs up with the trimmed address");
    }
    {
        OnboardingModel& m = model(Mode::firstStart, true);
        toEmail(m);
        m.setSubscription({address, std::nullopt, false});
        m.setEmail(address);
        m.setEmailConsent(true);
        m.next();
        c.expect(log.empty(), "Get Started keeps a sign-up from another computer as it is");
    }
    {
        OnboardingModel& m = model(Mode::email, true);
        m.setSubscription({address, std::nullopt, false});
        m.setEmail(address);
        m.setEmailConsent(true);
        m.unsubscribe();
        c.expect(log == std::vector<std::string>{"unsubscribe"} && !m.subscription().email &&
                     m.email().empty() && !m.emailConsent() && m.justUnsubscribed(),
                 "Unsubscribe deletes at once and empties the form");
    }
    {
        OnboardingModel& m = model(Mode::email, true);
        m.setSubscription({address, std::nullopt, false});
        m.setEmail(address);
        m.next();
        c.expect(log == std::vector<std::string>{"unsubscribe"}, "unticking the box and saving unsubscribes");
    }
    {
        OnboardingModel& m = model(Mode::email, true);
        m.setSubscription({address, std::nullopt, false});
        m.setEmailConsent(true);
        c.expect(!m.canContinue() && m.emailHint(),
                 "an emptied address with the box ticked does not save (Unsubscribe is the way)");
        m.setEmail("Halvard@Example.com");
        m.next();
        c.expect(log.empty(), "an address that differs only in case is the same sign-up");
    }
    {
        OnboardingModel& m = model(Mode::firstStart, true);
        toEmail(m);
        m.setEmailConsent(true);
        c.expect(m.canContinue() && m.emailHint(), "the box without an address says so and signs up nothing");
        m.next();
        c.expect(log.empty(), "the box without an address signs up nothing");
    }
    {
        OnboardingModel& m = model(Mode::email, false);
        c.expect(!m.canContinue(), "the editor cannot save without the sharing account");
        m.dismiss();
        c.expect(log.empty(), "Cancel changes nothing");
    }
    for (std::string& name : c.failed)
        failed.push_back("email: " + name);
    if (serviceChecks)
        for (std::string& failure : serviceChecks())
            failed.push_back(std::move(failure));
    const bool addresses = EmailAddress::isValid("a@b.co") && !EmailAddress::isValid("a b@c.de") &&
                           !EmailAddress::isValid("a@b") && !EmailAddress::isValid("@b.co") &&
                           !EmailAddress::isValid("a@@b.co");
    if (!addresses)
        failed.emplace_back("email: the address check");
    return failed;
}

} // namespace pelto
