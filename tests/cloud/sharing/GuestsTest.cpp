// The room secret, guest record names, sealed guest presence (with the RFC vectors of its primitives
// and an outside implementation opening our boxes), and guest records in the public database.

#include "SharingFixture.h"

#include "cloud/CloudCrypto.h"
#include "cloud/Guests.h"
#include "cloud/Invitations.h"

#include <QByteArray>
#include <QProcess>

#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

namespace gueststest {

using namespace pelto;
using namespace pelto::cloudtesting;

std::string unhex(const std::string& hex) {
    return QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString();
}

TEST(CloudCryptoVectors, ChaCha20Poly1305OfRfc8439) {
    std::string key;
    for (int i = 0x80; i < 0xa0; ++i)
        key += static_cast<char>(i);
    const std::string nonce = unhex("070000004041424344454647");
    const std::string aad = unhex("50515253c0c1c2c3c4c5c6c7");
    const std::string plaintext =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
        "the future, sunscreen would be it.";
    const std::string expected = "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca"
                                 "9671282fafb69da92728b1a71de0a9e"
                                 "060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad6759455858"
                                 "08b4831d7bc3ff4def08e4b7a9de576"
                                 "d26586cec64b6116"
                                 "1ae10b594f09e26a7e902ecbd0600691";
    const std::string sealed = CloudCrypto::chachaPolySeal(key, nonce, plaintext, aad);
    EXPECT_EQ(CloudCrypto::hex(sealed), expected);
    EXPECT_EQ(CloudCrypto::chachaPolyOpen(key, nonce, sealed, aad), plaintext);
    std::string altered = sealed;
    altered[3] ^= 1;
    EXPECT_FALSE(CloudCrypto::chachaPolyOpen(key, nonce, altered, aad));
    EXPECT_FALSE(CloudCrypto::chachaPolyOpen(key, nonce, sealed, "other"));
}

TEST(CloudCryptoVectors, HkdfOfRfc5869) {
    struct Case {
        const char* ikm;
        const char* salt;
        const char* info;
        std::size_t length;
        const char* okm;
    };
    const Case cases[] = {
        {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9",
         42, "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "", 42,
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            CloudCrypto::hex(CloudCrypto::hkdfSha256(unhex(c.ikm), unhex(c.salt), unhex(c.info), c.length)),
            c.okm);
}

TEST(GuestSealing, NamesAndBoxes) {
    const std::string secret(32, '\x11'), other(32, '\x22');
    const std::string name = Guests::guestRecordName(secret, "participant-1");
    EXPECT_EQ(name.size(), 70u);
    EXPECT_EQ(name.rfind("guest-", 0), 0u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 6), std::string::npos);
    EXPECT_NE(Guests::guestRecordName(other, "participant-1").substr(6, 8), name.substr(6, 8));
    EXPECT_NE(Guests::guestRecordName(secret, "participant-2").substr(6, 8), name.substr(6, 8));

    PresenceState state;
    state.name = "Gus";
    state.cursor = Point{3, 4};
    auto first = Guests::sealGuest(7, state, secret);
    auto second = Guests::sealGuest(7, state, secret);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second) << "every seal has its own nonce";
    for (const auto* box : {&*first, &*second}) {
        auto opened = Guests::openGuest(*box, secret);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->client, 7u);
        EXPECT_EQ(opened->state, state);
    }
    EXPECT_FALSE(Guests::openGuest(*first, other));
    std::string altered = *first;
    altered[20] ^= 0x40;
    EXPECT_FALSE(Guests::openGuest(altered, secret));
    EXPECT_FALSE(Guests::openGuest(first->substr(0, 27), secret));
    // A well-sealed box whose content is not a guest presence.
    const std::string key = CloudCrypto::hkdfSha256(secret, "", Guests::keyLabel, 32);
    EXPECT_FALSE(Guests::openGuest(CloudCrypto::sealBox(key, R"({"client": 1})"), secret));
}

TEST(GuestSealing, AnotherImplementationOpensOurBoxes) {
    if (QProcess::execute("python3", {"-c", "import cryptography"}) != 0) {
        if (std::getenv("CI"))
            FAIL() << "python3-cryptography is missing";
        GTEST_SKIP() << "python3-cryptography is missing";
    }
    // Opens a box with a key derived by HKDF-SHA256 (no salt) from a key file and a label, and prints
    // what it holds.
    const std::string script = R"(
import sys
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
folder, label = sys.argv[1], sys.argv[2].encode()
secret = open(folder + '/secret', 'rb').read()
box = open(folder + '/box', 'rb').read()
key = HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=label).derive(secret)
sys.stdout.write(ChaCha20Poly1305(key).decrypt(box[:12], box[12:], None).decode())
)";
    auto openElsewhere = [&](const std::string& secret, const std::string& box, const char* label) {
        TempFolder folder;
        std::ofstream(folder.path() / "secret", std::ios::binary) << secret;
        std::ofstream(folder.path() / "box", std::ios::binary) << box;
        QProcess python;
        python.start("python3", {"-c", QString::fromStdString(script),
                                 QString::fromStdString(folder.path().string()), label});
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return python.readAllStandardOutput().toStdString();
    };

    const std::string secret = CloudCrypto::randomBytes(32);
    PresenceState state;
    state.name = "Gus";
    auto guest = nlohmann::json::parse(
        openElsewhere(secret, *Guests::sealGuest(9, state, secret), Guests::keyLabel), nullptr, false);
    EXPECT_EQ(guest.value("client", 0), 9);
    EXPECT_EQ(guest["state"].value("name", ""), "Gus");

    const std::string link = "https://share.pelto.invalid/share/abc123";
    // An invitation opens with the key derived from the secret the two accounts' keys agree on.
    const std::string ownerSecret = CloudCrypto::x25519NewKey(), inviteeSecret = CloudCrypto::x25519NewKey();
    const InviteKey owner{"_owner", ownerSecret, *CloudCrypto::x25519PublicKey(ownerSecret)};
    const InviteKey invitee{"_invitee", inviteeSecret, *CloudCrypto::x25519PublicKey(inviteeSecret)};
    auto pair = Invitations::pairAsOwner(owner, invitee.user, invitee.publicKey);
    ASSERT_TRUE(pair);
    auto invite = Invitations::seal(link, *pair, "share.pelto.invalid");
    ASSERT_TRUE(invite);
    const std::string shared = *CloudCrypto::x25519(inviteeSecret, owner.publicKey);
    EXPECT_EQ(openElsewhere(shared, *invite,
                            (std::string(Invitations::keyLabel) + "|seal|_owner|_invitee").c_str()),
              link);
}

class GuestRecords : public SharingFixture {};

TEST_F(GuestRecords, TheRoomSecretIsMadeOnceAndSharedByMembers) {
    CloudProjectRef ref = sharedProject();
    CloudSharing owner(alice), writer(carol), viewer(bob);
    EXPECT_FALSE(Guests::roomSecret(viewer, joined(ref), false)) << "nobody made it yet";
    EXPECT_FALSE(Guests::roomSecret(viewer, joined(ref), true)) << "a viewer cannot make it";
    auto made = Guests::roomSecret(writer, joined(ref), true);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), 32u);
    EXPECT_EQ(Guests::roomSecret(owner, ref, true), made) << "an existing room record is never replaced";
    EXPECT_EQ(Guests::roomSecret(viewer, joined(ref), false), made);
    CloudSharing outsider(open("dave"));
    EXPECT_FALSE(Guests::roomSecret(outsider, joined(ref), true));
}

TEST_F(GuestRecords, ViewersPublishSealedPresenceOthersCanOpen) {
    CloudProjectRef ref = sharedProject();
    CloudSharing owner(alice), viewer(bob);
    const std::string secret = *Guests::roomSecret(owner, ref, true);
    auto ownerNames = Guests::guestNames(owner, ref, secret);
    ASSERT_TRUE(ownerNames);
    EXPECT_FALSE(ownerNames->own);
    ASSERT_EQ(ownerNames->others.size(), 1u);
    auto viewerNames = Guests::guestNames(viewer, joined(ref), secret);
    ASSERT_TRUE(viewerNames && viewerNames->own);
    EXPECT_EQ(*viewerNames->own, ownerNames->others[0]);
    EXPECT_TRUE(viewerNames->others.empty());

    PresenceState state;
    state.name = "Bob";
    Guests::saveGuest(viewer, *Guests::sealGuest(30, state, secret), *viewerNames->own);
    auto fetched =
        Guests::fetchGuests(owner, {ownerNames->others[0], Guests::guestRecordName(secret, "nobody")});
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched->size(), 1u);
    EXPECT_EQ((*fetched)[0].author, bob->currentUserRecordName());
    EXPECT_EQ(Guests::openGuest((*fetched)[0].data, secret)->state.name, "Bob");
    EXPECT_TRUE(Guests::fetchGuests(owner, {})->empty());

    // Nobody but the guest removes its record.
    Guests::deleteGuest(owner, *viewerNames->own);
    EXPECT_EQ(Guests::fetchGuests(owner, {*viewerNames->own})->size(), 1u);
    Guests::deleteGuestBeforeQuit(viewer, *viewerNames->own, 5.0);
    EXPECT_TRUE(Guests::fetchGuests(owner, {*viewerNames->own})->empty());
    EXPECT_EQ(Guests::createGuestSchema(owner), "Guest (public)");
}

/// A store whose deletes wait until the test lets them go, as an unreachable server would.
class StuckStore final : public FaultyStore {
public:
    using FaultyStore::FaultyStore;
    std::shared_future<void> release;
    cloud::ModifyResult modifyRecords(cloud::Scope s, const std::vector<cloud::Record>& saves,
                                      const std::vector<cloud::RecordID>& deletes, cloud::SavePolicy p,
                                      bool atomic) override {
        release.wait();
        return FaultyStore::modifyRecords(s, saves, deletes, p, atomic);
    }
};

TEST_F(GuestRecords, QuittingWaitsNoLongerThanItsLimit) {
    std::promise<void> gate;
    auto stuck = std::make_shared<StuckStore>(alice);
    stuck->release = gate.get_future().share();
    CloudSharing sharing(stuck);
    const auto started = std::chrono::steady_clock::now();
    Guests::deleteGuestBeforeQuit(sharing, "guest-x", 0.05);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    gate.set_value();
}

} // namespace gueststest
