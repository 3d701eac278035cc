// Links handed to the program (its command line, a later launch, the desktop's URL handler) go only
// to the sharing, and only the sharing's own links are taken.

#include "ShellTestSupport.h"

#include "app/sharing/JoinDialog.h"
#include "app/shell/SharingHost.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/PanelHostView.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "cloud/CloudSharing.h"
#include "cloud/store/Backend.h"
#include "editor/Editor.h"
#include "services/ProfileDirectory.h"
#include "services/UserProfile.h"
#include "ui/controls/InspectorSection.h"
#include "ui/home/HomeStore.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/sharing/SharePanel.h"

#include <QPointer>
#include <QTest>

#include <cstdlib>

namespace pelto::sharinglinkstest {

using shelltest::ShellBase;

struct SharingLinks : ShellBase {
    SharingLinks() {
        // Nothing listens there: an invitation is redeemed against a closed port on loopback.
        ::setenv("PELTO_INVITE_SERVER", "http://127.0.0.1:9", 1);
    }
    ~SharingLinks() override {
        ::unsetenv("PELTO_INVITE_SERVER");
    }
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor, backups};
    UserProfile profile{settings, std::nullopt};
    ProfileDirectory people{std::nullopt};
    SharingHost sharing{settings, profile, people, shell, root / "data"};
};

TEST_F(SharingLinks, OnlyTheSharingsOwnLinksAreTaken) {
    const std::string host = sharing.sharing().backend().shareHost();
    const std::string token = "abcdefghijklmnop0123";
    struct Case {
        std::string argument;
        bool link;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"/home/me/Logo.pelt", false, false},
        {"pelto://invite/" + token, true, true},
        {"pelto://invite/short", true, false},
        {"pelto://invite/" + std::string(65, 'x'), true, false},
        // Escaped or further segments before a well-formed one: no token, no request.
        {"pelto://invite/%2e%2e%2f" + token, true, false},
        {"pelto://invite/..%2F" + token, true, false},
        {"pelto://invite/x/" + token, true, false},
        {"pelto://invite/" + token + "%20", true, false},
        {"https://" + host + "/share/abc#Plans", true, true},
        {"http://" + host + "/share/abc", true, false},
        {"https://evil.example.org/share/abc", true, false},
        {"javascript://alert(1)", true, false},
        {"ftp://" + host + "/share/abc", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(SharingHost::isLink(c.argument), c.link);
        if (c.link) {
            EXPECT_EQ(sharing.openLink(c.argument), c.taken);
        }
    }
    EXPECT_TRUE(JoinDialog::open().contains(token));
    EXPECT_EQ(JoinDialog::open().size(), 1u);
}

TEST_F(SharingLinks, CopyLinkOfAnUntitledFileClosesTheSharePopoverBeforeAskingWhereToSave) {
    EditorWindowController& tab = shell.newDocument();
    shell.host().resize(1280, 800);
    shell.host().show();
    ShellBase::activate(shell.host());
    auto* inspector = dynamic_cast<InspectorPanel*>(tab.rightHost().content());
    ASSERT_NE(inspector, nullptr);
    PrimaryButton& share = inspector->header().shareButton();
    QTest::mouseClick(&share, Qt::LeftButton, {}, share.rect().center());
    QPointer<SharePanel> panel;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        panel = shell.host().findChild<SharePanel*>();
        return panel && panel->isVisible();
    })) << "the Share button opened no panel";

    int asked = 0;
    bool panelShownWhenAsked = true;
    shell.chooseSavePath = [&](const EditorWindowController&) -> std::optional<std::filesystem::path> {
        ++asked;
        panelShownWhenAsked = panel && panel->isVisible();
        return std::nullopt; // the person cancels
    };
    PushButton& copy = panel->copyLinkButton();
    QTest::mouseClick(&copy, Qt::LeftButton, {}, copy.rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked > 0; })) << "Copy link never asked where to save";
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(panelShownWhenAsked) << "the save question came up over the share popover";
    EXPECT_FALSE(tab.editor().filePath()) << "a cancelled save shares nothing";
}

// Home asks the sharing which files are shared, so their cards are not tagged as only on this computer.
struct SharingHome : ShellBase {
    HomeStore home{settings, (root / "Drafts").string(), clock};
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor, backups};
    UserProfile profile{settings, std::nullopt};
    ProfileDirectory people{std::nullopt};
};

TEST_F(SharingHome, HomeKnowsTheFilesOfSharedProjects) {
    shell.homeStore = &home;
    auto sharing = std::make_unique<SharingHost>(settings, profile, people, shell, root / "data");
    ASSERT_TRUE(home.sharedFile);
    const std::filesystem::path plan = root / "Drafts" / "Plan.pelt";
    EXPECT_FALSE(home.sharedFile(plan.string()));
    sharing->projects().remember(CloudProjectRef::newOwned("Plan"), plan);
    EXPECT_TRUE(home.sharedFile(plan.string()));
    EXPECT_FALSE(home.sharedFile((root / "Drafts" / "Other.pelt").string()));
    sharing.reset();
    EXPECT_FALSE(home.sharedFile) << "the sharing takes its question away when it goes";
}

} // namespace pelto::sharinglinkstest
