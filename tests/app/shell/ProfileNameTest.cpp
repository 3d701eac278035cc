// The name a person gives themselves shows at once wherever the program names them: Home's profile
// row and the avatar of a presentation already open, after the welcome sheet, after a later edit in
// the profile sheet and when the profile sync adopts a newer name, without a restart.

#include "ShellTestSupport.h"

#include "app/prototype/PresentationWindow.h"
#include "app/prototype/PrototypeHub.h"
#include "app/shell/CommandItem.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "core/document/file/DocumentFile.h"
#include "services/UserProfile.h"
#include "ui/controls/InspectorSection.h"
#include "ui/home/HomeSidebar.h"
#include "ui/onboarding/OnboardingSheet.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <fstream>

namespace pelto {
namespace {

struct ProfileNameTest : shelltest::ShellBase {
    std::unique_ptr<AppDelegate> app;

    /// The program at its first start: Home in front with the welcome sheet over it.
    void start() {
        AppDelegate::Options options = shelltest::quietOptions(backups, clock, executor);
        options.firstStartSheet = true;
        app = std::make_unique<AppDelegate>(std::vector<std::string>{"pelto"}, settings, std::move(options));
        app->start();
    }
    /// A prototype file of one frame.
    [[nodiscard]] std::filesystem::path flowFile() const {
        Document document;
        document.name = "Flow";
        document.create(NodeKind::frame, "Start", document.pages().front(), std::nullopt, [](Node& n) {
            n.size = {390, 844};
        });
        const std::filesystem::path file = root / "Flow.pelt";
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(document);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    [[nodiscard]] OnboardingSheet* sheet() const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return app->shell().host().findChild<OnboardingSheet*>();
    }
    static void press(QWidget& button) {
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        QCoreApplication::processEvents();
    }
    /// Types `name` over what the sheet's name field holds.
    void typeName(const QString& name) const {
        QLineEdit& field = sheet()->nameField();
        field.setFocus(Qt::MouseFocusReason);
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&field, name);
    }
    [[nodiscard]] HomeSidebar* sidebar() const { return app->shell().host().findChild<HomeSidebar*>(); }
    /// Whether Home's profile row comes to draw `name` by itself, as the window repaints it.
    [[nodiscard]] bool sidebarDraws(const QString& name) const {
        HomeSidebar* shown = sidebar();
        return shown != nullptr && shown->isVisible() &&
               QTest::qWaitFor([&] { return shown->shownProfileName() == name; });
    }
};

TEST_F(ProfileNameTest, HomeAndAnOpenPresentationFollowTheProfileNameAtOnce) {
    start();
    ASSERT_NE(sheet(), nullptr);
    ASSERT_NE(sidebar(), nullptr) << "Home is in front";
    press(sheet()->primaryButton()); // the welcome: Continue
    ASSERT_EQ(sheet()->model().step(), OnboardingModel::Step::profile);
    typeName(QStringLiteral("Wilma Ruud"));
    press(sheet()->primaryButton()); // the profile: Continue
    ASSERT_EQ(sheet()->model().step(), OnboardingModel::Step::storage);
    press(sheet()->primaryButton()); // Get Started
    ASSERT_EQ(sheet(), nullptr);
    ASSERT_EQ(app->profile().name(), "Wilma Ruud");
    EXPECT_TRUE(sidebarDraws(QStringLiteral("Wilma Ruud")));

    ASSERT_TRUE(app->open(flowFile()));
    auto* tab = dynamic_cast<EditorWindowController*>(app->shell().host().active());
    ASSERT_TRUE(tab);
    ASSERT_TRUE(PrototypeHooks::present);
    PrototypeHooks::present(*tab);
    ASSERT_EQ(app->prototypes()->presentations().size(), 1u);
    PresentationWindow& presentation = *app->prototypes()->presentations()[0];
    EXPECT_EQ(presentation.avatarName().toStdString(), "Wilma Ruud");
    EXPECT_EQ(presentation.avatarInitial().toStdString(), "W");

    // "Edit your profile", as Home's profile row and the inspector's own avatar post it, while the
    // presentation is open.
    ProfileEditRequests::post();
    QCoreApplication::processEvents();
    ASSERT_NE(sheet(), nullptr);
    ASSERT_EQ(sheet()->model().mode(), OnboardingModel::Mode::profile);
    typeName(QStringLiteral("Öskar Lind"));
    press(sheet()->primaryButton()); // Save
    ASSERT_EQ(sheet(), nullptr);
    EXPECT_EQ(presentation.avatarName().toStdString(), "Öskar Lind");
    EXPECT_EQ(presentation.avatarInitial().toStdString(), "Ö");
    app->shell().host().showHome();
    EXPECT_TRUE(sidebarDraws(QStringLiteral("Öskar Lind")));

    // A name the profile sync adopts from another computer, with no sheet closing over Home.
    app->profile().adopt(std::string("Pia Holm"), std::nullopt, app->profile().version() + 1);
    EXPECT_TRUE(sidebarDraws(QStringLiteral("Pia Holm")));
    EXPECT_EQ(presentation.avatarName().toStdString(), "Pia Holm");
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace pelto
