// Where the sharing account's password is kept: the user-only file (its modes, replacing it whole,
// refusing a file others can read), the chain of the secret service and the file, and the password
// reaching the PostgreSQL store's options quoted, from the secrets, only when the options name none.

#include "SharingFixture.h"

#include "cloud/CloudSharing.h"
#include "cloud/SharingSecrets.h"
#include "cloud/store/PostgresBackend.h"

#include <sys/stat.h>

#include <fstream>
#include <map>

namespace sharingsecretstest {

using namespace pelto;
using namespace pelto::cloudtesting;

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// Keeps secrets in memory; refuses writes when told to.
struct MemoryKeeper final : SecretKeeper {
    std::map<std::string, std::string> secrets;
    bool refuse = false;
    std::optional<std::string> read(const std::string& account) override {
        auto found = secrets.find(account);
        return found == secrets.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    bool write(const std::string& account, const std::string& secret) override {
        if (refuse)
            return false;
        secrets[account] = secret;
        return true;
    }
    bool remove(const std::string& account) override {
        secrets.erase(account);
        return true;
    }
};

TEST(SecretFile, KeepsSecretsInAFileOnlyTheUserCanReadInAFolderOnlyTheUserCanEnter) {
    TempFolder home;
    const auto file = SharingSecrets::fileIn(home.path());
    SecretFile keeper(file);
    EXPECT_EQ(keeper.read("alice@db"), std::nullopt);
    ASSERT_TRUE(keeper.write("alice@db", "s3cret 'quoted' \\ ü"));
    ASSERT_TRUE(keeper.write("bob@db:5433", "other"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(keeper.read("alice@db"), "s3cret 'quoted' \\ ü");
    EXPECT_EQ(keeper.read("bob@db:5433"), "other");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));

    ASSERT_TRUE(keeper.write("alice@db", "changed"));
    ASSERT_TRUE(keeper.remove("bob@db:5433"));
    EXPECT_EQ(SecretFile(file).read("alice@db"), "changed");
    EXPECT_EQ(SecretFile(file).read("bob@db:5433"), std::nullopt);
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(SecretFile, AFileOthersCanReadIsNotTrustedAndIsReplacedWhole) {
    TempFolder home;
    const auto file = SharingSecrets::fileIn(home.path());
    SecretFile keeper(file);
    ASSERT_TRUE(keeper.write("alice@db", "first"));
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(keeper.read("alice@db"), std::nullopt);
    // The next write does not carry the exposed entry over, and the file is the user's alone again.
    ASSERT_TRUE(keeper.write("bob@db", "second"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(keeper.read("alice@db"), std::nullopt);
    EXPECT_EQ(keeper.read("bob@db"), "second");
}

TEST(SecretChain, TheServiceFirstTheFileWhenItRefusesAndNoStaleCopyLeft) {
    TempFolder home;
    auto service = std::make_unique<MemoryKeeper>();
    MemoryKeeper* serviceView = service.get();
    const auto file = SharingSecrets::fileIn(home.path());
    SecretChain chain(std::move(service), std::make_unique<SecretFile>(file));

    serviceView->refuse = true;
    ASSERT_TRUE(chain.write("alice@db", "in-file"));
    EXPECT_EQ(SecretFile(file).read("alice@db"), "in-file");
    EXPECT_EQ(chain.read("alice@db"), "in-file");

    serviceView->refuse = false;
    ASSERT_TRUE(chain.write("alice@db", "in-service"));
    EXPECT_EQ(serviceView->secrets.at("alice@db"), "in-service");
    EXPECT_EQ(SecretFile(file).read("alice@db"), std::nullopt);
    EXPECT_EQ(contents(file).find("in-file"), std::string::npos);
    EXPECT_EQ(chain.read("alice@db"), "in-service");

    ASSERT_TRUE(chain.remove("alice@db"));
    EXPECT_EQ(chain.read("alice@db"), std::nullopt);
}

TEST(SecretChain, WithoutAServiceTheFileAlone) {
    TempFolder home;
    SecretChain chain(nullptr, std::make_unique<SecretFile>(SharingSecrets::fileIn(home.path())));
    ASSERT_TRUE(chain.write("alice@db", "pw"));
    EXPECT_EQ(chain.read("alice@db"), "pw");
}

TEST(SharingAccountOptions, TypedValuesStayValuesAndComeBackAsTyped) {
    struct Case {
        std::string server, login, expectServer;
    };
    const Case cases[] = {
        {"db.example.org", "alice", "db.example.org"},
        {"db.example.org:5433", "alice", "db.example.org:5433"},
        {"::1", "alice", "::1"},
        {"", "alice", ""},
        {"db sslmode=disable", "bob", "db sslmode=disable"},
        {"db", "o'brien \\ x password=stolen", "db"},
    };
    for (const Case& c : cases) {
        const std::string options = cloud::PostgresBackend::conninfo(c.server, c.login);
        const auto signIn = cloud::PostgresBackend::signIn(options);
        ASSERT_TRUE(signIn) << options;
        EXPECT_EQ(signIn->server, c.expectServer) << options;
        EXPECT_EQ(signIn->login, c.login) << options;
        EXPECT_FALSE(signIn->hasPassword) << options;
        EXPECT_NE(options.find("dbname='pelto'"), std::string::npos) << options;
    }
}

TEST(SharingAccountOptions, ThePasswordComesFromTheSecretsOnlyWhenTheOptionsNameNone) {
    MemoryKeeper secrets;
    secrets.secrets[CloudSharing::secretAccount("db:5433", "alice")] = "it's \\ secret";
    const std::string options = cloud::PostgresBackend::conninfo("db:5433", "alice");

    const std::string signedIn = CloudSharing::signedIn(options, secrets);
    const auto parsed = cloud::PostgresBackend::signIn(signedIn);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->hasPassword);
    EXPECT_EQ(parsed->login, "alice");
    EXPECT_EQ(parsed->server, "db:5433");
    EXPECT_EQ(signedIn, cloud::PostgresBackend::withPassword(options, "it's \\ secret"));

    // Another account, or options that carry their own password, are left to libpq.
    const std::string other = cloud::PostgresBackend::conninfo("db:5433", "bob");
    EXPECT_EQ(CloudSharing::signedIn(other, secrets), other);
    const std::string own = options + " password='given'";
    EXPECT_EQ(CloudSharing::signedIn(own, secrets), own);
    EXPECT_EQ(CloudSharing::signedIn("not valid = = '", secrets), "not valid = = '");
}

} // namespace sharingsecretstest
