-- Brings a store made by an earlier postgres-schema.sql up to accounts that cannot stop the server for
-- one another and functions that no temporary object of a caller's shadows: temporary objects are
-- revoked from PUBLIC, every function of the schema looks in pg_temp last, accounts change rows through
-- column grants and remove them through the store's functions (no table-wide UPDATE or DELETE, whose
-- LOCK TABLE would stop every reader), advisory locks and large objects are closed (as a superuser; an
-- administrator who is none is told), and every account gets a connection limit (one its administrator
-- chose is kept), timeouts and a bound of its temporary files (as a superuser). Run once by its
-- administrator, as a superuser for all of it; running it again changes nothing:
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-upgrade-bounds.sql
-- The program removes records, participants and zones through the new functions: upgrade the store
-- before the programs that use it.
BEGIN ISOLATION LEVEL READ COMMITTED;
-- No account's session holds the tables the upgrade changes, nor it and every account behind it.
\ir postgres-take-tables.sql
\ir postgres-bounds.sql
COMMIT;
