-- What one account may take of the server that every account shares: no lock that stops another's
-- reads or writes, no advisory locks, no temporary or large objects, a bounded number of connections,
-- statements, lock waits and idle transactions that end, whatever the account sets for itself, and no
-- write that the server's one notification queue can stop. Loaded last by postgres-schema.sql, and by
-- postgres-upgrade-bounds.sql into a store made before; running it again changes nothing. What only a
-- superuser may close (functions of pg_catalog) or give (the warden's powers, postgres-holds.sql) is
-- closed and given when a superuser runs it, and named in a warning otherwise.

SET client_min_messages = warning;
-- Each statement reads the catalogs as they are when it runs (the accounts below are changed by
-- others meanwhile), whatever isolation the administrator's sessions default to; the upgrade's own
-- transaction asks for the same.
SET default_transaction_isolation = 'read committed';

-- Temporary objects: none. A temporary table or type is found before the schema's own by any name a
-- function looks up unqualified in a session whose path leaves pg_temp out, and thousands of them in
-- one transaction fill the server's lock table for every database. Every function of the schema looks
-- in pg_temp last as well, so a login granted temporary tables elsewhere shadows nothing of the store.
DO $$ BEGIN
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
END $$;
DO $$
DECLARE
    f regprocedure;
BEGIN
    FOR f IN SELECT p.oid::regprocedure FROM pg_catalog.pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace AND p.prokind = 'f'
                AND NOT coalesce('search_path=public, pg_temp' = ANY (p.proconfig), false) LOOP
        EXECUTE format('ALTER FUNCTION %s SET search_path = public, pg_temp', f);
    END LOOP;
END $$;

-- Table locks. LOCK TABLE takes any mode on a table its caller may UPDATE, DELETE or TRUNCATE as a
-- whole: an account holding ACCESS EXCLUSIVE on records in an open transaction would stop every other
-- account's reads. Accounts change rows through grants of columns, which give no table lock, and
-- remove them through the functions below, which remove no more than the policies let them; what they
-- may still lock (ACCESS SHARE by their reads, ROW EXCLUSIVE by their inserts) waits for no other
-- account's reads or writes, only for the administrator's changes of the schema.
REVOKE UPDATE, DELETE, TRUNCATE ON users, zones, records, tombstones, shares, participants, client_bindings,
    assets FROM pelto_user;
GRANT UPDATE (given, family) ON users TO pelto_user;
GRANT UPDATE (type, fields, client, change_tag, modified, modifier) ON records TO pelto_user;
GRANT UPDATE (title, share_type, public_permission, change_tag) ON shares TO pelto_user;
GRANT UPDATE (permission, position) ON participants TO pelto_user;
-- The installation a binding names (a store not yet brought up to installations has no such column;
-- postgres-upgrade-installations.sql grants it when it adds it).
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_catalog.pg_attribute WHERE attrelid = 'public.client_bindings'::regclass
            AND attname = 'installation' AND NOT attisdropped) THEN
        GRANT UPDATE (installation) ON public.client_bindings TO pelto_user;
    END IF;
END $$;

-- Accounts remove rows only through the functions below, which run as the tables' owner: the
-- policies for DELETE could no longer be reached, and the rules are the functions' alone.
DROP POLICY IF EXISTS zones_delete ON zones;
DROP POLICY IF EXISTS records_delete ON records;
DROP POLICY IF EXISTS tombstones_delete ON tombstones;
DROP POLICY IF EXISTS participants_remove ON participants;
DROP POLICY IF EXISTS bindings_delete ON client_bindings;
DROP POLICY IF EXISTS assets_delete ON assets;

-- Removes one record where the caller may: a writer of its zone, the creator of a public record, or
-- anyone once an invitation is 60 days old.
CREATE OR REPLACE FUNCTION pelto_delete_record(o text, z text, n text) RETURNS TABLE (name text)
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
    DELETE FROM public.records r WHERE r.owner = o AND r.zone = z AND r.name = n
        AND ((r.owner <> '_public' AND public.pelto_can_write(r.owner, r.zone))
            OR (r.owner = '_public' AND (r.creator = session_user
                OR (r.type = 'Invite' AND r.created <= extract(epoch FROM now()) - 60 * 86400))))
    RETURNING r.name
$$;

-- Removes one of the caller's zones with everything in it; a deleted zone keeps no tombstones.
CREATE OR REPLACE FUNCTION pelto_delete_zone(o text, z text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF o IS DISTINCT FROM session_user THEN
        RAISE EXCEPTION 'only its owner removes a zone' USING ERRCODE = '42501';
    END IF;
    DELETE FROM public.records WHERE owner = o AND zone = z;
    DELETE FROM public.participants WHERE owner = o AND zone = z;
    DELETE FROM public.shares WHERE owner = o AND zone = z;
    DELETE FROM public.client_bindings WHERE owner = o AND zone = z;
    DELETE FROM public.assets WHERE owner = o AND zone = z;
    DELETE FROM public.zones WHERE owner = o AND name = z;
    DELETE FROM public.tombstones WHERE owner = o AND zone = z;
END $$;

-- Removes one participant of one of the caller's zones.
CREATE OR REPLACE FUNCTION pelto_remove_participant(o text, z text, pid text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
    DELETE FROM public.participants WHERE owner = o AND o = session_user AND zone = z AND participant_id = pid
$$;

REVOKE ALL ON FUNCTION pelto_delete_record(text, text, text), pelto_delete_zone(text, text),
    pelto_remove_participant(text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pelto_delete_record(text, text, text), pelto_delete_zone(text, text),
    pelto_remove_participant(text, text, text) TO pelto_user;

-- Advisory locks (every session lock a login takes stays in the server's one lock table until it lets
-- go: enough of them and no session of any account starts) and large objects (made and written
-- without any bound; none made, none written): functions of pg_catalog, open to PUBLIC, that only a
-- superuser closes. The store's own triggers run as the owner of its functions, who keeps the advisory
-- locks of a transaction.
DO $$
DECLARE
    f regprocedure;
    o name;
BEGIN
    IF NOT (SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = current_user) THEN
        RAISE WARNING 'Advisory locks and large objects stay open to every login of %: %', current_database(),
            'a superuser closes them by running postgres-upgrade-bounds.sql.';
        RETURN;
    END IF;
    FOR f IN SELECT p.oid::regprocedure FROM pg_catalog.pg_proc p
            WHERE p.pronamespace = 'pg_catalog'::regnamespace
                AND (p.proname ~ '^pg_(try_)?advisory_'
                    OR p.proname IN ('lo_creat', 'lo_create', 'lo_from_bytea', 'lo_import')) LOOP
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
    END LOOP;
    FOR f, o IN SELECT p.oid::regprocedure, r.rolname FROM pg_catalog.pg_proc p,
            (SELECT DISTINCT u.rolname FROM pg_catalog.pg_proc q
                JOIN pg_catalog.pg_roles u ON u.oid = q.proowner
                WHERE q.pronamespace = 'public'::regnamespace AND NOT u.rolsuper) r
            WHERE p.pronamespace = 'pg_catalog'::regnamespace AND p.proname ~ '^pg_(try_)?advisory_xact_' LOOP
        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', f, o);
    END LOOP;
END $$;

-- An account's connections and statements. One person's programs hold a connection each and one more
-- for the store's wake-ups; `connections` bounds them so that no account takes the slots of the others.
-- A statement (5 minutes: the write of a large asset among them), a wait for a lock and a transaction left open
-- end on their own: the program sets the same for its own sessions, and a session of psql an honest
-- person forgot ends too. A login may set its own back, for its session or with ALTER ROLE for all of
-- them; the bounds of postgres-holds.sql, below, are the ones it cannot lift.
-- The temporary files of one session: a statement that spills a sort or a set of rows to disk writes,
-- at the disk's pace, until the disk all share is full; once the server's write-ahead log no longer
-- fits, the server stops and every session of every account ends. 256 MB, far above what any statement
-- of the program spills (an asset is at most 64 MiB). Only a superuser (or a role granted SET on the
-- parameter) sets it, and no login lifts it for itself, by SET, RESET or ALTER ROLE; an administrator
-- who may not is told in a warning.
CREATE OR REPLACE FUNCTION pelto_bound_account(a text, connections integer DEFAULT 8) RETURNS void
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
BEGIN
    EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', a, connections);
    EXECUTE format('ALTER ROLE %I SET statement_timeout = %L', a, '5min');
    EXECUTE format('ALTER ROLE %I SET lock_timeout = %L', a, '5s');
    EXECUTE format('ALTER ROLE %I SET idle_in_transaction_session_timeout = %L', a, '60s');
    IF pg_catalog.has_parameter_privilege('temp_file_limit', 'SET') THEN
        EXECUTE format('ALTER ROLE %I SET temp_file_limit = %L', a, '256MB');
    ELSE
        RAISE WARNING 'The temporary files of the account % are not bounded: %', a,
            'a superuser bounds them by running postgres-upgrade-bounds.sql.';
    END IF;
END $$;
-- Run as whoever makes accounts (postgres-account.sh), which needs CREATEROLE; any other caller is
-- refused by ALTER ROLE itself.
GRANT EXECUTE ON FUNCTION pelto_bound_account(text, integer) TO PUBLIC;

-- Ends the sessions of accounts past their bounds, whatever they set for themselves.
\ir postgres-holds.sql

-- Notifications. The server has one queue of them for every database; a session listening inside a
-- transaction it keeps open stops the queue from being trimmed, and once it is full every transaction
-- that notifies fails as it commits. So no write notifies: the program wakes the others in a statement of
-- its own once its write committed, and a full queue costs a wake, never a write. A program of the
-- previous release, which left the wake to this trigger, is woken by the others' programs all the same;
-- its own writes reach them at their next poll.
DROP TRIGGER IF EXISTS records_wake ON records;
DROP FUNCTION IF EXISTS pelto_wake();

-- The accounts already made: each gets the bounds, keeping a connection limit its administrator chose.
-- Accounts are the server's, not one database's: a store being made or upgraded in another database at
-- the same time, an administrator changing or removing an account, or an account setting its own
-- timeouts changes the same rows of the server's catalogs. ALTER ROLE then waits for that transaction
-- and fails once it ends (or is chosen to end a deadlock with it); tried again it goes on from what the
-- other left, read anew, and an account removed meanwhile needs no bounds. The account itself may hold
-- those rows in a transaction it leaves open, its own timeouts lifted (its settings or its password
-- changed and not committed): each try waits 3 s, then the store ends the sessions of accounts past
-- their bounds (pelto_end_overdue_holds: a hold of a write lock past 30 s among them) and the account
-- is tried again, at most 20 times.
DO $$
DECLARE
    a name;
    chosen integer;
    tries integer;
    held integer;
    waited constant text := current_setting('lock_timeout');
BEGIN
    FOR a IN SELECT r.rolname FROM pg_catalog.pg_roles r
            JOIN pg_catalog.pg_auth_members m ON m.member = r.oid
            WHERE m.roleid = 'pelto_user'::regrole AND r.rolcanlogin AND NOT r.rolsuper
            ORDER BY r.rolname LOOP
        tries := 0;
        held := 0;
        LOOP
            BEGIN
                PERFORM pg_catalog.set_config('lock_timeout', '3s', true);
                SELECT r.rolconnlimit INTO chosen FROM pg_catalog.pg_roles r WHERE r.rolname = a;
                EXIT WHEN NOT FOUND;
                PERFORM public.pelto_bound_account(a, CASE WHEN chosen < 0 THEN 8 ELSE chosen END);
                EXIT;
            EXCEPTION
                WHEN undefined_object THEN
                    EXIT;
                -- "tuple concurrently updated" or deleted; a first setting made by both at once; a
                -- removal that locked the account after this changed its connection limit.
                WHEN internal_error OR unique_violation OR deadlock_detected THEN
                    tries := tries + 1;
                    IF tries >= 50 THEN
                        RAISE EXCEPTION 'The bounds could not be given to the account %: %', a, SQLERRM
                            USING ERRCODE = SQLSTATE,
                                HINT = 'Another session keeps changing it; run the script again once it ends.';
                    END IF;
                WHEN lock_not_available THEN
                    held := held + 1;
                    IF held >= 20 THEN
                        RAISE EXCEPTION 'The bounds could not be given to the account %: %', a, SQLERRM
                            USING ERRCODE = SQLSTATE,
                                HINT = 'A session the store does not end holds it (an administrator''s, or '
                                    'one of another database): end it, and run the script again.';
                    END IF;
                    IF has_function_privilege('public.pelto_end_overdue_holds()', 'EXECUTE') THEN
                        PERFORM public.pelto_end_overdue_holds();
                    END IF;
            END;
        END LOOP;
        -- What follows waits as its caller chose.
        PERFORM pg_catalog.set_config('lock_timeout', waited, true);
    END LOOP;
END $$;
