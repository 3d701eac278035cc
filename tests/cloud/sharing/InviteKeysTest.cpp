// Each account's invitation key pair: made once, kept by the secret keeper, the same for every thread.

#include "SharingFixture.h"

#include "cloud/CloudCrypto.h"
#include "cloud/InviteKeys.h"
#include "cloud/SharingSecrets.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace invitekeystest {

using namespace pelto;
using namespace pelto::cloudtesting;

/// A keeper that keeps nothing.
class RefusingKeeper final : public SecretKeeper {
public:
    std::optional<std::string> read(const std::string&) override { return std::nullopt; }
    bool write(const std::string&, const std::string&) override { return false; }
    bool remove(const std::string&) override { return false; }
};

TEST(InviteKeys, APairIsMadeOnceKeptPrivatelyAndReadBack) {
    TempFolder folder;
    const auto file = folder.path() / "secrets" / "secrets.json";
    std::optional<InviteKey> first;
    {
        InviteKeys keys(std::make_shared<SecretFile>(file));
        first = keys.forUser("alice", "share.pelto.invalid");
        ASSERT_TRUE(first);
        EXPECT_EQ(first->secret.size(), 32u);
        EXPECT_EQ(CloudCrypto::x25519PublicKey(first->secret), first->publicKey);
        EXPECT_EQ(keys.forUser("alice", "share.pelto.invalid"), first);
        EXPECT_NE(keys.forUser("alice", "other.example.org"), first) << "another store, another pair";
        EXPECT_NE(keys.forUser("bob", "share.pelto.invalid"), first);
        EXPECT_FALSE(keys.forUser("", "share.pelto.invalid"));
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    SecretFile kept(file);
    EXPECT_EQ(kept.read(InviteKeys::secretName("alice", "share.pelto.invalid")),
              CloudCrypto::hex(first->secret));
    InviteKeys again(std::make_shared<SecretFile>(file));
    EXPECT_EQ(again.forUser("alice", "share.pelto.invalid"), first) << "the next start reads the same pair";

    InviteKeys refused(std::make_shared<RefusingKeeper>());
    EXPECT_FALSE(refused.forUser("alice", "share.pelto.invalid")) << "a pair that cannot be kept is not used";
}

TEST(InviteKeys, FirstUsesOnSeveralThreadsGetOnePair) {
    TempFolder folder;
    InviteKeys keys(std::make_shared<SecretFile>(folder.path() / "secrets" / "secrets.json"));
    std::vector<std::optional<InviteKey>> got(12);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            got[i] = keys.forUser("alice", "share.pelto.invalid");
        });
    go = true;
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(got[0]);
    for (const auto& key : got)
        EXPECT_EQ(key, got[0]);
}

} // namespace invitekeystest
