#pragma once

// The one-machine store: a SQLite file in WAL mode that several processes and profiles share. The
// account is the profile's own; the rules of who reads and writes what are kept by the record logic.

#include "cloud/store/SqlBackend.h"

namespace pelto::cloud {

class SqliteBackend final : public SqlBackend {
public:
    /// Opens (creating when needed) the store at `file` as `account`, a user record name.
    SqliteBackend(const std::filesystem::path& file, const std::string& account, StoreOptions options = {});
    ~SqliteBackend() override;

    /// "ok" when SQLite finds the file sound.
    std::string integrityCheck();

    /// Lets `account` publish the application's release. The one-machine store has no administrator:
    /// whoever runs the machine's account decides, as the PostgreSQL store's administrator grants
    /// the role pelto_publisher.
    void grantPublisher(const std::string& account);

    /// Gives `account` its e-mail address and phone number (none clears one), as the PostgreSQL store's
    /// administrator does with postgres-address.sh: an account never sets its own, so a look-up by
    /// address finds only the account it was given to. The number is kept in its one form
    /// (`normalPhone`). Throws `invalidArguments` when another account holds either, or when the
    /// address is one the store does not take (`emailProblem`) or the number is none.
    void assignAddress(const std::string& account, const std::optional<std::string>& email,
                       const std::optional<std::string>& phone);

protected:
    std::string shareByTokenSql() const override;
    std::string publicRecordSql() const override;
    std::string lookUpSql() const override;
    void countLookUp() override;
    std::string participantsSql() const override;
    std::string staleInviteDeleteSql() const override;
    void admit(const std::string& token) override;
    bool isPublisher() override;
    bool isPublisher(const std::string& account) override;
    void pruneTombstones(const std::string& owner, const std::string& zone, double before) override;
};

} // namespace pelto::cloud
