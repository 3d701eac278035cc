-- Brings a store made by an earlier postgres-schema.sql up to client numbers bound to one installation
-- of an account: a binding names the installation that writes under it, and the first installation
-- to write under a binding that names none names its own. Run once by its administrator; running it
-- again changes nothing:
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-upgrade-installations.sql
BEGIN;
-- No account's session holds the tables the upgrade changes, nor it and every account behind it.
\ir postgres-take-tables.sql
ALTER TABLE client_bindings ADD COLUMN IF NOT EXISTS installation text NOT NULL DEFAULT '';
DROP POLICY IF EXISTS bindings_installation ON client_bindings;
CREATE POLICY bindings_installation ON client_bindings FOR UPDATE USING (user_name = session_user)
    WITH CHECK (user_name = session_user);
GRANT UPDATE (installation) ON client_bindings TO pelto_user;
COMMIT;
