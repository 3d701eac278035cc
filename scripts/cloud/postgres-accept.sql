-- Accepting a share, run by the account that accepts: its own waiting row (bound to it, or to its
-- address, compared as the look-up compares addresses: pelto_address_key) is accepted and bound to it,
-- or, through an open link, a row is added for it. Loaded by postgres-schema.sql and again by
-- postgres-addresses.sql, so that a store made before compares addresses as a new one does.
CREATE OR REPLACE FUNCTION pelto_accept_share(t text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $$
DECLARE
    s shares%ROWTYPE;
    me users%ROWTYPE;
    pid text;
BEGIN
    SELECT * INTO s FROM shares WHERE token = t;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'no such share' USING ERRCODE = 'P0002';
    END IF;
    IF s.owner = session_user THEN
        RETURN;
    END IF;
    -- One acceptance of the zone's at a time, by the lock its count of people takes
    -- (postgres-limits.sql), held until the caller's transaction ends: sessions of one account joining
    -- by the link at once would each find no row of theirs and each add one, taking the places of
    -- others in the share.
    PERFORM pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtextextended(s.owner || '/' || s.zone, 0));
    SELECT * INTO me FROM users WHERE name = session_user;
    SELECT participant_id INTO pid FROM participants
        WHERE owner = s.owner AND zone = s.zone AND (user_name = session_user
            OR (user_name IS NULL AND me.email IS NOT NULL
                AND pelto_address_key(email) = pelto_address_key(me.email)))
        LIMIT 1;
    IF pid IS NOT NULL THEN
        UPDATE participants SET acceptance = 2, user_name = session_user
            WHERE owner = s.owner AND zone = s.zone AND participant_id = pid;
    ELSIF s.public_permission <> 0 THEN
        INSERT INTO participants (owner, zone, participant_id, user_name, role, permission, acceptance, given,
            family, position)
        VALUES (s.owner, s.zone, substr(md5(random()::text || clock_timestamp()::text), 1, 16), session_user, 2,
            s.public_permission, 2, me.given, me.family, 1000000);
    ELSE
        RAISE EXCEPTION 'not invited' USING ERRCODE = '42501';
    END IF;
END $$;
REVOKE ALL ON FUNCTION pelto_accept_share(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pelto_accept_share(text) TO pelto_user;
