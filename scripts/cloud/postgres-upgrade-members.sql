-- Brings a store made by an earlier postgres-schema.sql up to bounded names, checked addresses and
-- participants that only they accept: names and titles longer than their limits are cut, phone numbers
-- go to their one form, addresses the store no longer takes are cleared (each named in a warning; give
-- them again with postgres-address.sh), and a zone's owner no longer writes who joined. Run once by its
-- administrator; running it again changes nothing:
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-upgrade-members.sql
BEGIN;
-- No account's session holds the tables the upgrade changes, nor it and every account behind it.
\ir postgres-take-tables.sql
\ir postgres-lookup.sql
REVOKE ALL ON FUNCTION pelto_lookup(text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pelto_lookup(text, text, text) TO pelto_user;
\ir postgres-members.sql
COMMIT;
