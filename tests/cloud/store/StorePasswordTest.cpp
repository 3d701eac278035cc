// A sharing account that signs in with a password: the options the account sheet writes, with the
// password added as the store adds it, reach a server that asks for SCRAM; without it the sign-in is
// refused and says nothing of the options.

#include "StoreWorld.h"

namespace storepasswordtest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;

TEST(StorePassword, AQuotedPasswordSignsInAndNoneIsRefused) {
    const std::string host = postgresHost();
    if (host.empty()) {
        if (std::getenv("CI"))
            FAIL() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
        GTEST_SKIP() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
    }
    const std::string options = PostgresBackend::conninfo(host, "dana");
    try {
        PostgresBackend refused(options);
        FAIL() << "signed in without a password";
    } catch (const CloudError& error) {
        EXPECT_EQ(error.code(), CloudErrorCode::notAuthenticated);
        EXPECT_EQ(std::string(error.what()).find("dana"), std::string::npos);
    }
    try {
        PostgresBackend wrong(PostgresBackend::withPassword(options, "it's a pass word"));
        FAIL() << "signed in with a wrong password";
    } catch (const CloudError& error) {
        EXPECT_EQ(error.code(), CloudErrorCode::notAuthenticated);
    }
    PostgresBackend store(PostgresBackend::withPassword(options, "it's a \\ pass word"));
    EXPECT_EQ(store.currentUserRecordName(), "dana");
}

} // namespace storepasswordtest
