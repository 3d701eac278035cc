-- Brings a store made by an earlier postgres-schema.sql up to logins that see neither one another nor
-- who is connected (postgres-catalog.sql). Run once by a superuser; running it again changes nothing:
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-upgrade-catalog.sql
BEGIN;
\ir postgres-catalog.sql
COMMIT;
