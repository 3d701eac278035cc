-- Brings a store made by an earlier postgres-schema.sql up to look-ups by address or phone number
-- bounded per account (postgres-lookup.sql): each account made before gets its bound. Run once by its
-- administrator; running it again changes nothing (no bound is reset):
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-upgrade-lookups.sql
BEGIN;
\ir postgres-lookup.sql
COMMIT;
