-- Brings a store made by an earlier postgres-schema.sql up to zone counters that only the store sets:
-- zones whose counters an owner wrote out of step with their records are mended (named in a warning)
-- and their members read them again once. Run once by its administrator; running it again changes
-- nothing:
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-upgrade-zones.sql
BEGIN;
-- No account's session holds the tables the upgrade changes, nor it and every account behind it.
\ir postgres-take-tables.sql
\ir postgres-zones.sql
COMMIT;
