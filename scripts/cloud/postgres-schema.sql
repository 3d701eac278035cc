-- The sharing store on PostgreSQL 15. Run once per database by its administrator:
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-schema.sql
-- Every account is a login in the role pelto_user (see postgres-account.sh). Row-level security is the
-- only gate: a login reads only its zones and those it was admitted to, writes only where it may, and
-- reads public records that go by secret (guests, invitations, share links) only by their exact name,
-- through the SECURITY DEFINER functions at the end, which take the caller from session_user.
-- The application's release is written only by publishers: postgres-publisher.sh makes a login one.

DO $$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'pelto_user') THEN
        CREATE ROLE pelto_user NOLOGIN;
    END IF;
END $$;

REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO pelto_user;

-- An account's e-mail address and phone number are its administrator's word (postgres-account.sh,
-- postgres-address.sh), never its own: an address finds at most one account, the one it was given to.
CREATE TABLE users (name text PRIMARY KEY, given text, family text, email text, phone text);
CREATE UNIQUE INDEX users_email ON users (lower(email));
CREATE UNIQUE INDEX users_phone ON users (phone);
CREATE TABLE zones (owner text NOT NULL, name text NOT NULL, generation bigint NOT NULL,
    seq bigint NOT NULL DEFAULT 0, pruned_seq bigint NOT NULL DEFAULT 0, PRIMARY KEY (owner, name));
CREATE TABLE records (owner text NOT NULL, zone text NOT NULL, name text NOT NULL, type text NOT NULL,
    fields bytea NOT NULL, client bigint, change_tag text NOT NULL, created double precision NOT NULL,
    modified double precision NOT NULL, creator text NOT NULL, modifier text NOT NULL, seq bigint NOT NULL DEFAULT 0,
    PRIMARY KEY (owner, zone, name));
CREATE INDEX records_by_seq ON records (owner, zone, seq);
CREATE TABLE tombstones (owner text NOT NULL, zone text NOT NULL, name text NOT NULL, type text NOT NULL,
    seq bigint NOT NULL, deleted double precision NOT NULL DEFAULT extract(epoch FROM clock_timestamp()),
    PRIMARY KEY (owner, zone, name));
CREATE TABLE shares (owner text NOT NULL, zone text NOT NULL, token text NOT NULL UNIQUE, title text NOT NULL,
    share_type text NOT NULL, public_permission bigint NOT NULL, change_tag text NOT NULL, PRIMARY KEY (owner, zone));
CREATE TABLE participants (owner text NOT NULL, zone text NOT NULL, participant_id text NOT NULL, user_name text,
    email text, phone text, role bigint NOT NULL, permission bigint NOT NULL, acceptance bigint NOT NULL,
    given text, family text, position bigint NOT NULL DEFAULT 0, PRIMARY KEY (owner, zone, participant_id));
CREATE TABLE client_bindings (owner text NOT NULL, zone text NOT NULL, client bigint NOT NULL,
    user_name text NOT NULL, installation text NOT NULL DEFAULT '', PRIMARY KEY (owner, zone, client));
CREATE TABLE assets (owner text NOT NULL, zone text NOT NULL, hash text NOT NULL, data bytea NOT NULL,
    PRIMARY KEY (owner, zone, hash), CHECK (octet_length(data) <= 67108864),
    CONSTRAINT assets_named_by_content CHECK (hash ~ '^[0-9a-f]{64}$' AND hash = encode(sha256(data), 'hex')));

-- ---- who may read and write a zone (definer functions, so the policies do not recurse)

CREATE FUNCTION pelto_can_read(o text, z text) RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = public, pg_temp AS $$
    SELECT o = session_user OR EXISTS (SELECT 1 FROM participants p WHERE p.owner = o AND p.zone = z
        AND p.user_name = session_user AND p.acceptance = 2 AND p.permission > 0)
$$;

CREATE FUNCTION pelto_can_write(o text, z text) RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = public, pg_temp AS $$
    SELECT o = session_user OR EXISTS (SELECT 1 FROM participants p WHERE p.owner = o AND p.zone = z
        AND p.user_name = session_user AND p.acceptance = 2 AND p.permission = 2)
$$;

-- ---- policies

ALTER TABLE users ENABLE ROW LEVEL SECURITY;
CREATE POLICY users_self ON users FOR SELECT USING (name = session_user);
CREATE POLICY users_update ON users FOR UPDATE USING (name = session_user) WITH CHECK (name = session_user);

ALTER TABLE zones ENABLE ROW LEVEL SECURITY;
CREATE POLICY zones_read ON zones FOR SELECT USING (pelto_can_read(owner, name));
CREATE POLICY zones_make ON zones FOR INSERT WITH CHECK (owner = session_user AND left(name, 1) <> '_');
-- Rows are removed only through the store's functions (postgres-bounds.sql), which hold the rules of
-- who removes what: no table has a policy for DELETE.

ALTER TABLE records ENABLE ROW LEVEL SECURITY;
CREATE POLICY records_read ON records FOR SELECT USING (
    (owner <> '_public' AND pelto_can_read(owner, zone))
    OR (owner = '_public' AND (type IN ('Users', 'Release') OR creator = session_user)));
-- Inserts and updates: postgres-trust.sql.

ALTER TABLE tombstones ENABLE ROW LEVEL SECURITY;
CREATE POLICY tombstones_read ON tombstones FOR SELECT USING (pelto_can_read(owner, zone));
-- Tombstones go only with their zone, or through pelto_prune_tombstones, which raises the zone's
-- pruned mark: removed any other way, a reader's token would miss a deletion without expiring.

ALTER TABLE shares ENABLE ROW LEVEL SECURITY;
CREATE POLICY shares_read ON shares FOR SELECT USING (pelto_can_read(owner, zone));
CREATE POLICY shares_write ON shares FOR ALL USING (owner = session_user) WITH CHECK (owner = session_user);

ALTER TABLE participants ENABLE ROW LEVEL SECURITY;
CREATE POLICY participants_read ON participants FOR SELECT
    USING (pelto_can_read(owner, zone) OR user_name = session_user);
-- Writes: postgres-members.sql.

ALTER TABLE client_bindings ENABLE ROW LEVEL SECURITY;
CREATE POLICY bindings_read ON client_bindings FOR SELECT USING (pelto_can_read(owner, zone));
-- A binding that names no installation is named by the first of its account's installations that
-- writes under it.
CREATE POLICY bindings_installation ON client_bindings FOR UPDATE USING (user_name = session_user)
    WITH CHECK (user_name = session_user);

-- Assets: postgres-trust.sql.

\ir postgres-trust.sql
CREATE TRIGGER records_stamp BEFORE INSERT OR UPDATE ON records FOR EACH ROW EXECUTE FUNCTION pelto_record_stamp();

\ir postgres-tombstones.sql
CREATE TRIGGER records_gone AFTER DELETE ON records FOR EACH ROW EXECUTE FUNCTION pelto_record_gone();

-- Polling clients are woken early by the program that wrote, once its write committed, on the channel
-- pelto_changes; no write here notifies (postgres-bounds.sql says why). The notice carries nothing:
-- LISTEN checks no rights.

-- ---- reads by secret

CREATE FUNCTION pelto_share_by_token(t text)
RETURNS TABLE (owner text, zone text, title text, share_type text, public_permission bigint)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT s.owner, s.zone, s.title, s.share_type, s.public_permission FROM shares s WHERE s.token = t
$$;

CREATE FUNCTION pelto_public_record(n text)
RETURNS TABLE (type text, name text, fields bytea, change_tag text, created double precision,
    modified double precision, creator text, modifier text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT r.type, r.name, r.fields, r.change_tag, r.created, r.modified, r.creator, r.modifier FROM records r
    WHERE r.owner = '_public' AND r.zone = '_defaultZone' AND r.name = n
        AND (r.type <> 'Subscriber' OR r.creator = session_user)
$$;

\ir postgres-lookup.sql

-- Accepting a share: postgres-accept.sql.
\ir postgres-accept.sql

-- Removes another's invitation once it is 60 days old (its slot frees); the server's clock decides.
CREATE FUNCTION pelto_delete_stale_invite(n text) RETURNS TABLE (name text)
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
    DELETE FROM records r WHERE r.owner = '_public' AND r.zone = '_defaultZone' AND r.name = n
        AND r.type = 'Invite' AND r.created <= extract(epoch FROM now()) - 60 * 86400
    RETURNING r.name
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA public FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pelto_can_read(text, text), pelto_can_write(text, text), pelto_share_by_token(text),
    pelto_public_record(text), pelto_lookup(text, text, text), pelto_accept_share(text), pelto_delete_stale_invite(text),
    pelto_prune_tombstones(text, text, double precision) TO pelto_user;
-- Run by whoever makes accounts (postgres-account.sh).
GRANT EXECUTE ON FUNCTION pelto_lookup_bound(text, integer) TO PUBLIC;
GRANT SELECT, UPDATE (given, family) ON users TO pelto_user;
GRANT SELECT, INSERT, DELETE ON zones TO pelto_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON records, shares, participants TO pelto_user;
GRANT SELECT, DELETE ON tombstones TO pelto_user;
GRANT SELECT, INSERT, DELETE ON client_bindings TO pelto_user;
GRANT UPDATE (installation) ON client_bindings TO pelto_user;

-- Names, titles and addresses bounded; the administrator's addresses checked; what an owner writes of
-- its participants.
\ir postgres-members.sql

-- How long the texts one account writes for the others may be, how many people a share holds and how
-- large a presence record is.
\ir postgres-limits.sql

-- A zone's generation, change number and pruned mark are the store's, whatever its owner writes.
\ir postgres-zones.sql
-- What one account may take of the server that all share: locks, connections, time. Last, so that it
-- bounds every function and grant above.
\ir postgres-bounds.sql
-- What every login could read of the others in the server's catalogs.
\ir postgres-catalog.sql
