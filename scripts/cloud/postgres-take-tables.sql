-- The first step of every upgrade, in its transaction: the store's tables, taken before the upgrade
-- changes them. A schema change waits for every session that holds its table, and every session after
-- it waits for the change: an account's read left open would hold the upgrade, and behind it every
-- account, for as long as it liked. So the sessions of accounts holding the tables are ended
-- (pelto_end_table_holders) and the tables taken at once, each try waiting a few seconds for what an
-- account took meanwhile, at most 20 tries; the upgrade then holds them until it commits, a few seconds
-- in which the accounts' calls wait and are tried again. The administrator's own sessions are not ended:
-- one that holds a table makes the upgrade fail, saying so.

\ir postgres-holds.sql

DO $$
DECLARE
    tables regclass[] := ARRAY(SELECT c.oid::regclass FROM pg_catalog.pg_class c
        WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p') ORDER BY c.oid);
    named text := (SELECT string_agg(format('public.%I', c.relname), ', ' ORDER BY c.oid) FROM pg_catalog.pg_class c
        WHERE c.oid = ANY (tables::oid[]));
    waited text := current_setting('lock_timeout');
    tries integer := 0;
BEGIN
    LOOP
        PERFORM public.pelto_end_table_holders(tables);
        BEGIN
            PERFORM set_config('lock_timeout', '3s', true);
            EXECUTE 'LOCK TABLE ' || named || ' IN ACCESS EXCLUSIVE MODE';
            PERFORM set_config('lock_timeout', waited, true);
            RETURN;
        EXCEPTION WHEN lock_not_available OR deadlock_detected THEN
            tries := tries + 1;
            IF tries >= 20 THEN
                RAISE EXCEPTION 'The store''s tables could not be taken for the upgrade: %', SQLERRM
                    USING ERRCODE = SQLSTATE,
                        HINT = 'A session that is no account''s holds them: end it, and run the upgrade again.';
            END IF;
        END;
    END LOOP;
END $$;
