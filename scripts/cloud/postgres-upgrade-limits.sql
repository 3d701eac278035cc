-- Brings a store made by an earlier postgres-schema.sql up to bounded logins, names, tokens, share
-- types and presence records, and to shares of at most 100 people. What is no name of anything is put
-- within the limits: a share's type becomes "pelto.document", an overlong change tag a new one, a
-- participant's login longer than any login is cleared (named in a warning). Rows known by a name
-- longer than its limit (zones, records, shares, participants) and larger presence records are kept
-- and named in a warning; readers read no more than the limits of them. Run once by its administrator;
-- running it again changes nothing:
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-upgrade-limits.sql
BEGIN;
-- No account's session holds the tables the upgrade changes, nor it and every account behind it.
\ir postgres-take-tables.sql
\ir postgres-limits.sql
COMMIT;
