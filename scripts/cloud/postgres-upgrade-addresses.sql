-- Brings a store made by an earlier postgres-schema.sql up to addresses given by the administrator.
-- Until now every account could write its own e-mail address and phone number, so none held is the
-- administrator's word: they are all cleared, and each account gets its own again from
--   scripts/cloud/postgres-address.sh <account> --email <address> --phone <number> -d pelto
-- Invitations to an address not yet answered no longer hold the account the address found then: they
-- wait, and the account the administrator gives the address to answers them.
-- Run once by its administrator; running it again changes nothing:
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-upgrade-addresses.sql
BEGIN;
-- No account's session holds the tables the upgrade changes, nor it and every account behind it.
\ir postgres-take-tables.sql
REVOKE UPDATE ON users FROM pelto_user;
GRANT UPDATE (given, family) ON users TO pelto_user;
DO $$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_indexes WHERE schemaname = 'public' AND indexname = 'users_email') THEN
        UPDATE users SET email = NULL, phone = NULL;
        UPDATE participants SET user_name = NULL WHERE acceptance = 1 AND role = 1 AND email IS NOT NULL;
        CREATE UNIQUE INDEX users_email ON users (lower(email));
        CREATE UNIQUE INDEX users_phone ON users (phone);
    END IF;
END $$;
\ir postgres-lookup.sql
REVOKE ALL ON FUNCTION pelto_lookup(text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pelto_lookup(text, text, text) TO pelto_user;
COMMIT;
