-- How long one account may hold what the others wait for, by a bound the account cannot lift. A login
-- may set its own statement, lock and idle timeouts to 0, for its session and with ALTER ROLE for every
-- later one (PostgreSQL lets any login), so the timeouts pelto_bound_account gives bound only honest
-- sessions. What bounds the rest is pelto_end_overdue_holds: it ends the sessions of the store's
-- accounts in this database that are past their bounds, and any account may call it; the program calls
-- it whenever one of its calls waited for a lock in vain. Running as pelto_warden, a role that may end
-- the sessions of roles that are not superusers (pg_signal_backend) and see how long they have run
-- (pg_read_all_stats), it ends nothing else: no session within its bounds, no administrator's, none of
-- another database. Loaded by postgres-bounds.sql; running it again changes nothing. Only a superuser
-- gives the role its powers; an administrator who is none is told in a warning.
--
-- The bounds, the same as the timeouts every account's sessions get (pelto_bound_account), and those
-- that no timeout gives:
--   a statement running                           5 minutes (the write of a large asset)
--   a transaction left idle                       60 seconds
--   notices sent to it left untaken               60 seconds
--   a transaction that holds what others wait     30 seconds: one that changed rows (a zone's change
--   for, or may (a write lock of a table, an      counter, a share's people, records), took an advisory
--   advisory lock), or that holds up anyone now   lock (the count of a share's people) or holds up
--                                                 another session; the program's own are done in
--                                                 milliseconds, and another account's call that waits
--                                                 for one (5 s a try) goes through within 40 seconds.

SET client_min_messages = warning;

DO $$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'pelto_warden') THEN
        CREATE ROLE pelto_warden NOLOGIN;
    END IF;
END $$;

-- The sessions of the store's accounts in this database, the caller's own apart. An account is a login
-- in pelto_user that is no superuser and administers nothing (makes no roles, passes no policy).
CREATE OR REPLACE FUNCTION pelto_account_sessions()
RETURNS TABLE (pid integer, account text, state text, query_start timestamptz, state_change timestamptz,
    xact_start timestamptz)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT a.pid, r.rolname::text, a.state, a.query_start, a.state_change, a.xact_start
    FROM pg_catalog.pg_stat_activity a
    JOIN pg_catalog.pg_roles r ON r.oid = a.usesysid
    WHERE a.datname = pg_catalog.current_database() AND a.backend_type = 'client backend'
        AND a.pid <> pg_catalog.pg_backend_pid()
        AND r.rolcanlogin AND NOT r.rolsuper AND NOT r.rolcreaterole AND NOT r.rolbypassrls
        AND NOT r.rolreplication AND pg_catalog.pg_has_role(r.oid, 'pelto_user', 'MEMBER')
$$;

-- Ends one session, named in the server's log; whether it ended. A session that has ended meanwhile,
-- or whose role became a superuser, is passed over.
CREATE OR REPLACE FUNCTION pelto_end_session(p integer, account text, why text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF pg_catalog.pg_terminate_backend(p, 5000) THEN
        RAISE LOG 'Ended the session % of the account %: %.', p, account, why;
        RETURN true;
    END IF;
    RETURN false;
EXCEPTION WHEN insufficient_privilege THEN
    RETURN false;
END $$;

-- Which bound the session `s` of an account is past, if any.
CREATE OR REPLACE FUNCTION pelto_overdue(s integer, state text, query_start timestamptz,
    state_change timestamptz, xact_start timestamptz) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT CASE
        WHEN state = 'active' AND query_start < pg_catalog.clock_timestamp() - interval '5 minutes'
            THEN 'a statement running past 5 minutes'
        WHEN state LIKE 'idle in transaction%'
                AND state_change < pg_catalog.clock_timestamp() - interval '60 seconds'
            THEN 'a transaction idle past 60 seconds'
        -- Idle, yet in a transaction: the server hands the session the notices sent on a channel it
        -- listens on, in a transaction, and waits there while its program reads none of them. The
        -- server's one queue of notices is trimmed only past what every listener took: it fills
        -- behind the session, and once full no program's wake goes through. Only a session the
        -- server is blocked writing to counts: one taking its notices as they come is judged by the
        -- start of its last statement too (its LISTEN, maybe hours ago).
        WHEN state = 'idle' AND xact_start < pg_catalog.clock_timestamp() - interval '60 seconds'
                AND EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity w
                    WHERE w.pid = s AND w.wait_event = 'ClientWrite')
            THEN 'notices left untaken past 60 seconds'
        WHEN xact_start < pg_catalog.clock_timestamp() - interval '30 seconds'
                AND (EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.pid = s AND l.granted
                        AND (l.locktype IN ('advisory', 'tuple')
                            OR (l.locktype = 'relation' AND l.mode <> 'AccessShareLock')))
                    OR EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity w
                        WHERE w.datname = pg_catalog.current_database()
                            AND s = ANY (pg_catalog.pg_blocking_pids(w.pid))))
            THEN 'a transaction holding what others wait for past 30 seconds'
    END
$$;

-- Ends every session of an account that is past a bound; how many. Any account may call it: it ends
-- only what no account may hold. The server keeps what a transaction first read of the sessions
-- (pg_stat_activity) until it ends, while the clock goes on: a caller that read them, waited in its
-- transaction and called again would have every session judged by what it did back then, an honest
-- transaction that ended since as past its bound. So each session is judged by what it does as it is
-- judged, read again just before.
CREATE OR REPLACE FUNCTION pelto_end_overdue_holds() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    candidate record;
    s record;
    why text;
    ended integer := 0;
BEGIN
    PERFORM pg_catalog.pg_stat_clear_snapshot();
    FOR candidate IN SELECT * FROM public.pelto_account_sessions() LOOP
        PERFORM pg_catalog.pg_stat_clear_snapshot();
        SELECT * INTO s FROM public.pelto_account_sessions() a WHERE a.pid = candidate.pid;
        IF NOT FOUND THEN
            CONTINUE;
        END IF;
        why := public.pelto_overdue(s.pid, s.state, s.query_start, s.state_change, s.xact_start);
        IF why IS NOT NULL AND public.pelto_end_session(s.pid, s.account, why) THEN
            ended := ended + 1;
        END IF;
    END LOOP;
    RETURN ended;
END $$;

-- For the administrator's upgrades: ends every session of an account that holds, or waits for, a lock
-- of one of `tables`, so that the upgrade's own locks wait for no account; how many. The sessions as
-- they are now, not as the upgrade's transaction first read them: a session that connected since, between
-- two of its tries, is one of them.
CREATE OR REPLACE FUNCTION pelto_end_table_holders(tables regclass[]) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    s record;
    ended integer := 0;
BEGIN
    PERFORM pg_catalog.pg_stat_clear_snapshot();
    FOR s IN SELECT * FROM public.pelto_account_sessions() a
            WHERE EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.pid = a.pid AND l.locktype = 'relation'
                AND l.relation = ANY (tables::oid[])) LOOP
        IF public.pelto_end_session(s.pid, s.account, 'it held a table that an upgrade of the store changes') THEN
            ended := ended + 1;
        END IF;
    END LOOP;
    RETURN ended;
END $$;

REVOKE ALL ON FUNCTION pelto_account_sessions(), pelto_end_session(integer, text, text),
    pelto_overdue(integer, text, timestamptz, timestamptz, timestamptz), pelto_end_overdue_holds(),
    pelto_end_table_holders(regclass[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pelto_end_overdue_holds() TO pelto_user;
-- The upgrades are run by whoever runs the schema.
DO $$ BEGIN
    EXECUTE format('GRANT EXECUTE ON FUNCTION public.pelto_end_table_holders(regclass[]) TO %I', current_user);
END $$;

-- The warden's powers and its functions, which only a superuser gives it.
DO $$
DECLARE
    f regprocedure;
BEGIN
    IF NOT (SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = current_user) THEN
        RAISE WARNING 'No account''s hold of what others wait for is bounded in %: %', current_database(),
            'a superuser bounds them by running postgres-upgrade-bounds.sql.';
        RETURN;
    END IF;
    GRANT pg_signal_backend, pg_read_all_stats TO pelto_warden;
    GRANT SELECT ON pg_catalog.pg_stat_activity, pg_catalog.pg_locks, pg_catalog.pg_roles,
        pg_catalog.pg_database TO pelto_warden;
    GRANT EXECUTE ON FUNCTION pg_catalog.pg_blocking_pids(integer),
        pg_catalog.pg_terminate_backend(integer, bigint) TO pelto_warden;
    GRANT USAGE ON SCHEMA public TO pelto_warden;
    FOR f IN SELECT p.oid::regprocedure FROM pg_catalog.pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace AND p.proname IN ('pelto_account_sessions',
                'pelto_end_session', 'pelto_overdue', 'pelto_end_overdue_holds', 'pelto_end_table_holders') LOOP
        EXECUTE format('ALTER FUNCTION %s OWNER TO pelto_warden', f);
    END LOOP;
END $$;
