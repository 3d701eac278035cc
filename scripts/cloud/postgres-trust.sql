-- The rules that keep one account from another's names, assets and client numbers. Loaded by
-- postgres-schema.sql, and by postgres-upgrade-trust.sql into a store made before; running it again
-- changes nothing.

-- Dropping a policy that is not there yet is expected; say nothing of it.
SET client_min_messages = warning;

-- Publishers write the application's release. The administrator makes a login one with
-- postgres-publisher.sh, which grants it this role directly.
DO $$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'pelto_publisher') THEN
        CREATE ROLE pelto_publisher NOLOGIN;
    END IF;
END $$;

CREATE OR REPLACE FUNCTION pelto_is_publisher(a text) RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = public, pg_temp AS $$
    SELECT EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member
        JOIN pg_roles g ON g.oid = m.roleid WHERE r.rolname = a AND g.rolname = 'pelto_publisher')
$$;

-- Which public names the caller may write a record of type t under. The public database is one
-- namespace for every account: a name that a reader looks up for one kind of record by one writer
-- is bound to both. An account's name is its user record's, only its own; "latest" is the release,
-- only a publisher's; "subscriber-<login>" is that login's subscription.
CREATE OR REPLACE FUNCTION pelto_public_name_ok(n text, t text) RETURNS boolean LANGUAGE sql STABLE
SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT CASE
        WHEN t = 'Users' THEN n = session_user
        WHEN EXISTS (SELECT 1 FROM users u WHERE u.name = n) THEN false
        WHEN n = 'latest' THEN t = 'Release' AND pelto_is_publisher(session_user)
        WHEN left(n, 11) = 'subscriber-' THEN t = 'Subscriber' AND n = 'subscriber-' || session_user
        ELSE true
    END
$$;

-- How many client numbers the caller holds in a zone. Each account holds at most 1024, so that no
-- writer takes the random numbers other members' clients will draw: all it may hold cover a
-- 4-millionth of them. Volatile, so that a statement binding many sees the rows it bound already.
CREATE OR REPLACE FUNCTION pelto_clients_held(o text, z text) RETURNS bigint LANGUAGE sql VOLATILE
SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT count(*) FROM client_bindings WHERE owner = o AND zone = z AND user_name = session_user
$$;

DROP POLICY IF EXISTS records_insert ON records;
CREATE POLICY records_insert ON records FOR INSERT WITH CHECK (
    (owner <> '_public' AND pelto_can_write(owner, zone))
    OR (owner = '_public' AND zone = '_defaultZone' AND pelto_public_name_ok(name, type)));
DROP POLICY IF EXISTS records_update ON records;
CREATE POLICY records_update ON records FOR UPDATE USING (
    (owner <> '_public' AND pelto_can_write(owner, zone))
    OR (owner = '_public' AND (creator = session_user OR (name = 'latest' AND pelto_is_publisher(session_user)))))
    WITH CHECK ((owner <> '_public' AND pelto_can_write(owner, zone))
    OR (owner = '_public' AND pelto_public_name_ok(name, type)));

DROP POLICY IF EXISTS bindings_claim ON client_bindings;
CREATE POLICY bindings_claim ON client_bindings FOR INSERT
    WITH CHECK (user_name = session_user AND pelto_can_write(owner, zone) AND pelto_clients_held(owner, zone) < 1024);

-- An asset is kept in the zone of the record that holds it, under the SHA-256 of its bytes (the
-- table's check), and read only through a zone the caller may read. Public records' assets are
-- anyone's.
ALTER TABLE assets ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS assets_read ON assets;
CREATE POLICY assets_read ON assets FOR SELECT USING (owner = '_public' OR pelto_can_read(owner, zone));
DROP POLICY IF EXISTS assets_write ON assets;
CREATE POLICY assets_write ON assets FOR INSERT WITH CHECK (
    (owner <> '_public' AND pelto_can_write(owner, zone)) OR (owner = '_public' AND zone = '_defaultZone'));
-- Removed with their zone only, through pelto_delete_zone (postgres-bounds.sql).
DROP POLICY IF EXISTS assets_delete ON assets;

-- What the server, not the caller, decides about a record.
CREATE OR REPLACE FUNCTION pelto_record_stamp() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $$
DECLARE
    bound text;
BEGIN
    IF octet_length(NEW.fields) > 1048576 THEN
        RAISE EXCEPTION 'record too large' USING ERRCODE = '54000';
    END IF;
    IF TG_OP = 'INSERT' THEN
        NEW.creator := session_user;
        NEW.created := extract(epoch FROM clock_timestamp());
    ELSE
        NEW.owner := OLD.owner;
        NEW.zone := OLD.zone;
        NEW.name := OLD.name;
        NEW.creator := OLD.creator;
        NEW.created := OLD.created;
        -- A public name stays bound to the kind it was made as.
        IF OLD.owner = '_public' AND NEW.type <> OLD.type THEN
            RAISE EXCEPTION 'a public record keeps its type' USING ERRCODE = '42501';
        END IF;
    END IF;
    NEW.modifier := session_user;
    NEW.modified := extract(epoch FROM clock_timestamp());
    NEW.change_tag := substr(md5(random()::text || clock_timestamp()::text), 1, 16);
    IF NEW.owner <> '_public' THEN
        -- An account that may not write in the zone learns nothing of it here (which client numbers
        -- are bound, a row of the zone's counters to wait on): the policy, checked after this trigger,
        -- refuses it as it refuses any row of a zone not its own. The administrator, whom the policy
        -- does not hold, is stamped as ever.
        IF NOT pelto_can_write(NEW.owner, NEW.zone) AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles r
                WHERE r.rolname = session_user AND (r.rolsuper OR r.rolbypassrls OR pg_catalog.pg_has_role(r.oid,
                    (SELECT c.relowner FROM pg_catalog.pg_class c WHERE c.oid = 'public.records'::regclass),
                    'MEMBER'))) THEN
            RETURN NEW;
        END IF;
        -- A client number belongs to the first account that writes with it in the zone.
        IF NEW.client IS NOT NULL THEN
            IF NOT EXISTS (SELECT 1 FROM client_bindings
                    WHERE owner = NEW.owner AND zone = NEW.zone AND client = NEW.client)
                AND pelto_clients_held(NEW.owner, NEW.zone) >= 1024 THEN
                RAISE EXCEPTION 'too many client numbers' USING ERRCODE = '54000';
            END IF;
            INSERT INTO client_bindings (owner, zone, client, user_name)
                VALUES (NEW.owner, NEW.zone, NEW.client, session_user) ON CONFLICT DO NOTHING;
            SELECT user_name INTO bound FROM client_bindings
                WHERE owner = NEW.owner AND zone = NEW.zone AND client = NEW.client;
            IF bound <> session_user THEN
                RAISE EXCEPTION 'client number taken' USING ERRCODE = '42501';
            END IF;
        END IF;
        UPDATE zones SET seq = seq + 1 WHERE owner = NEW.owner AND name = NEW.zone RETURNING seq INTO NEW.seq;
        DELETE FROM tombstones WHERE owner = NEW.owner AND zone = NEW.zone AND name = NEW.name;
    ELSE
        NEW.seq := 0;
    END IF;
    RETURN NEW;
END $$;

REVOKE ALL ON FUNCTION pelto_is_publisher(text), pelto_public_name_ok(text, text), pelto_clients_held(text, text),
    pelto_record_stamp() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pelto_is_publisher(text), pelto_public_name_ok(text, text), pelto_clients_held(text, text)
    TO pelto_user;
-- Removed with their zone only (pelto_delete_zone): a grant of DELETE would let an account lock the table.
GRANT SELECT, INSERT ON assets TO pelto_user;
