// A share of as many people as a share holds, as its owner's share panel shows it: the rows stand once
// the people directory has answered for all of them, without a rebuild of every row per answer.

#include "ShareFixture.h"

#include "services/ProfileDirectory.h"
#include "ui/controls/Cards.h"
#include "ui/sharing/SharePanel.h"

#include <QEvent>
#include <QTest>

namespace crowdedsharetest {

using namespace pelto;
using namespace pelto::sharetesting;

/// Counts the rows put into the member list, each rebuild putting in all of them anew.
class RowsBuilt final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded)
            ++count;
        return false;
    }
};

class CrowdedShare : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        owner = side(alice, "alice");
    }
    std::unique_ptr<Side> owner;
};

TEST_F(CrowdedShare, ThePanelBuildsItsRowsOnceForTheDirectorysAnswersAboutEveryone) {
    // alice's project with bob and carol, and 98 more people who joined: a hundred besides alice.
    const CloudProjectRef ref = sharedProject();
    cloud::Share share = *alice->fetchShare(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref));
    std::vector<std::shared_ptr<cloud::Backend>> people;
    for (int i = 0; i < 98; ++i) {
        people.push_back(open("person-" + std::to_string(i)));
        cloud::Participant p;
        p.identity.lookupInfo.userRecordName = people.back()->currentUserRecordName();
        share.participants.push_back(p);
    }
    share = alice->saveShare(share);
    for (const auto& person : people)
        person->acceptShare(person->shareMetadata(share.url));
    auto e = editor(1, "Plans.pelt");
    owner->projects->remember(ref, file("Plans.pelt"));
    owner->controller->connect(*e, ref, false);
    settle();

    // alice's directory knows nobody yet; it answers for each person in an event of its own, as its
    // background look-ups do.
    ProfileDirectory directory(std::nullopt, [this] { return now; });
    int fetches = 0;
    directory.setLoader([&](const std::string& user, std::function<void(ProfileDirectory::Answer)> reply) {
        ++fetches;
        QMetaObject::invokeMethod(
            &directory,
            [this, user, reply] {
                reply(ProfileDirectory::Answer(
                    ProfileDirectory::Entry{"Name of " + user, std::nullopt, 1, now}));
            },
            Qt::QueuedConnection);
    });
    int announced = 0;
    QObject::connect(&directory, &ProfileDirectory::entriesChanged, [&] { ++announced; });

    SharePanel panel(*e, *owner->settings, {}, &directory);
    RowsBuilt built;
    panel.membersBox().installEventFilter(&built);
    panel.resize(SharePanel::width, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto shown = [&] {
        QStringList names;
        for (const QWidget* w : panel.membersBox().findChildren<QWidget*>())
            if (const auto* row = dynamic_cast<const PersonRow*>(w); row && row->isVisibleTo(&panel))
                names << row->nameLabel().accessibleName();
        return names;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return shown().contains(QStringLiteral("Name of person-97"));
    })) << shown().join(u'|').toStdString();
    settle();

    const QStringList names = shown();
    EXPECT_EQ(names.size(), 101) << "alice and the hundred she shares with";
    for (int i = 0; i < 98; ++i)
        EXPECT_TRUE(names.contains(QString::fromStdString("Name of person-" + std::to_string(i)))) << i;
    EXPECT_EQ(fetches, 100);
    EXPECT_LE(announced, 2) << "the directory announced its answers one by one";
    EXPECT_LE(built.count, 3 * names.size()) << "the rows were built again for each answer";
}

} // namespace crowdedsharetest
