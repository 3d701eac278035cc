-- The address rules the look-up compares by.
\ir postgres-address-forms.sql

-- A telephone number in the one form the store keeps, and looks numbers up in: "+", the country code
-- and the number, digits only (spaces, hyphens, dots and parentheses dropped, a leading "00" read as
-- "+"); null when it is no such number. The same rule as normalPhone in src/cloud/store.
CREATE OR REPLACE FUNCTION pelto_normal_phone(p text) RETURNS text LANGUAGE sql IMMUTABLE
SET search_path = public, pg_temp AS $$
    SELECT CASE WHEN n ~ '^\+[1-9][0-9]{3,14}$' THEN n END
    FROM (SELECT regexp_replace(translate(p, ' -.()', ''), '^00', '+') AS n) s
$$;

-- How many people one account looks up by address or phone number: up to 100 at once (a share's
-- people, saved together), then 30 a minute (postgres-account.sh --lookups chooses another pace), so
-- that no account counts through numbers or addresses to learn who has one. Kept in a sequence of the
-- account's own, which only the store's functions read and write and which no rollback takes back: a
-- look-up that a caller undoes by failing its own statement counts as one it kept. The sequence holds
-- the moment (in milliseconds) from which the account has looked up all it may; each look-up moves it
-- on by the sequence's increment, 60000 / the pace. Made with the account by postgres-account.sh, and
-- here for the accounts made before. Only a caller that makes roles chooses a pace: any other call
-- makes a missing bound and changes none.
CREATE OR REPLACE FUNCTION pelto_lookup_bound(a text, per_minute integer DEFAULT NULL) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    r oid := (SELECT u.oid FROM pg_catalog.pg_roles u WHERE u.rolname = a
        AND pg_catalog.pg_has_role(u.oid, 'pelto_user', 'MEMBER'));
    seq text := 'pelto_lookups_' || r;
BEGIN
    IF r IS NULL THEN
        RETURN;
    END IF;
    IF to_regclass('public.' || quote_ident(seq)) IS NULL THEN
        EXECUTE format('CREATE SEQUENCE public.%I MINVALUE 0 START 0 INCREMENT BY 2000', seq);
        EXECUTE format('REVOKE ALL ON SEQUENCE public.%I FROM PUBLIC', seq);
    END IF;
    IF per_minute IS NOT NULL THEN
        IF NOT (SELECT u.rolcreaterole OR u.rolsuper FROM pg_catalog.pg_roles u WHERE u.rolname = session_user) THEN
            RAISE EXCEPTION 'Only whoever makes accounts chooses how many people one looks up.'
                USING ERRCODE = '42501';
        END IF;
        IF per_minute NOT BETWEEN 1 AND 60000 THEN
            RAISE EXCEPTION 'An account looks up between 1 and 60000 people a minute.' USING ERRCODE = '22023';
        END IF;
        EXECUTE format('ALTER SEQUENCE public.%I INCREMENT BY %s', seq, 60000 / per_minute);
    END IF;
END $$;
-- Whoever makes accounts calls it (postgres-account.sh).
GRANT EXECUTE ON FUNCTION pelto_lookup_bound(text, integer) TO PUBLIC;
DO $$
DECLARE
    a name;
BEGIN
    FOR a IN SELECT u.rolname FROM pg_catalog.pg_roles u
            WHERE pg_catalog.pg_has_role(u.oid, 'pelto_user', 'MEMBER') AND u.rolcanlogin AND NOT u.rolsuper LOOP
        PERFORM pelto_lookup_bound(a);
    END LOOP;
END $$;

-- Counts one look-up of the caller's, or refuses it when the caller has looked up all it may for now.
-- The administrator's own statements are not counted.
CREATE OR REPLACE FUNCTION pelto_count_lookup() RETURNS void LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = public, pg_temp AS $$
DECLARE
    now_ms bigint;
    refusal constant text := 'You have looked up too many people in a short time: wait a minute, then try again.';
    account constant oid := (SELECT u.oid FROM pg_catalog.pg_roles u WHERE u.rolname = session_user);
    seq regclass;
    spacing bigint;
    due bigint;
BEGIN
    IF NOT pg_catalog.pg_has_role(session_user, 'pelto_user', 'MEMBER')
        OR (SELECT u.rolsuper FROM pg_catalog.pg_roles u WHERE u.rolname = session_user) THEN
        RETURN;
    END IF;
    seq := to_regclass('public.' || quote_ident('pelto_lookups_' || account));
    IF seq IS NULL THEN
        RAISE EXCEPTION 'This account may not look people up yet.' USING ERRCODE = 'PT429',
            HINT = 'The administrator runs postgres-upgrade-lookups.sql, or makes accounts with postgres-account.sh.';
    END IF;
    -- One count of the account's at a time: each reads the sequence and then moves it, and two sessions
    -- returning from idle together would each set it to now over the other's count. Held to the end of
    -- the caller's transaction, so only the account's own sessions wait (as long as the store lets a
    -- session hold a lock); keyed by the account's oid, all 32 bits of it.
    PERFORM pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext('pelto_count_lookup'),
        (account::bigint - 2147483648)::integer);
    -- Read once the lock is held: a session that waited for another's count would otherwise judge the
    -- count that other moved against the moment it began waiting, and be refused for the wait.
    now_ms := (extract(epoch FROM clock_timestamp()) * 1000)::bigint;
    SELECT s.seqincrement INTO spacing FROM pg_catalog.pg_sequence s WHERE s.seqrelid = seq;
    EXECUTE format('SELECT last_value FROM %s', seq) INTO due;
    IF greatest(due, now_ms) + spacing - now_ms > 100 * spacing THEN
        RAISE EXCEPTION '%', refusal USING ERRCODE = 'PT429';
    END IF;
    -- Idle since its bound was last reached: counting starts again from now.
    IF due < now_ms THEN
        PERFORM setval(seq, now_ms);
    END IF;
    IF nextval(seq) - now_ms > 100 * spacing THEN
        RAISE EXCEPTION '%', refusal USING ERRCODE = 'PT429';
    END IF;
END $$;

-- Reveals a name and whether an account exists, never the address of another. Where the address, the
-- phone number and the name point at different accounts, none of them is the one meant: the answer
-- is nobody rather than whichever row comes first. An address finds its account in any letter case and
-- in its compatibility forms (fullwidth, mathematical letters), a number in whatever form it is typed.
-- A look-up by address or number counts against the caller's bound (pelto_count_lookup); by name,
-- which a share's list of people reads for each of them, it does not.
CREATE OR REPLACE FUNCTION pelto_lookup(e text, p text, n text)
RETURNS TABLE (name text, given text, family text)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = public, pg_temp AS $$
#variable_conflict use_column
BEGIN
    IF e IS NOT NULL OR p IS NOT NULL THEN
        PERFORM pelto_count_lookup();
    END IF;
    RETURN QUERY WITH m AS (SELECT u.name, u.given, u.family FROM users u
        WHERE (e IS NOT NULL AND pelto_address_key(u.email) = pelto_address_key(e))
            OR (p IS NOT NULL AND u.phone = pelto_normal_phone(p)) OR (n IS NOT NULL AND u.name = n))
    SELECT m.name, m.given, m.family FROM m WHERE (SELECT count(*) FROM m) = 1;
END $$;
REVOKE ALL ON FUNCTION pelto_normal_phone(text), pelto_count_lookup() FROM PUBLIC;
REVOKE ALL ON FUNCTION pelto_lookup(text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pelto_lookup(text, text, text) TO pelto_user;
