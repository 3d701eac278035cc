-- What a participant row may hold, and the rows an owner forged while it still wrote its participants
-- whole. Loaded by postgres-members.sql; running it again changes nothing.

-- A participant views (1) or edits (2); a share's link opens nothing (0), or lets view or edit. Any
-- other permission is none the program writes or means: 99 read as "Can view", -1 cut the member off.
-- A store made before keeps such a row as a viewer's, named in a warning.
DO $$
DECLARE
    p record;
BEGIN
    FOR p IN SELECT owner, zone, participant_id, user_name, email, permission FROM participants
            WHERE permission NOT IN (1, 2) ORDER BY owner, zone, participant_id LOOP
        RAISE WARNING 'Made % of the zone % of % a viewer: its permission was %.',
            coalesce(p.user_name, p.email, p.participant_id), p.zone, p.owner, p.permission;
    END LOOP;
    UPDATE participants SET permission = 1 WHERE permission NOT IN (1, 2);
    UPDATE shares SET public_permission = 0 WHERE public_permission NOT IN (0, 1, 2);
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'participants_permission_known') THEN
        ALTER TABLE participants ADD CONSTRAINT participants_permission_known CHECK (permission IN (1, 2));
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'shares_public_permission_known') THEN
        ALTER TABLE shares ADD CONSTRAINT shares_public_permission_known CHECK (public_permission IN (0, 1, 2));
    END IF;
END $$;

-- The store never writes a participant as owner: a zone's owner is its zones row's. Rows that say
-- otherwise were forged and go.
DO $$
DECLARE
    gone bigint;
BEGIN
    DELETE FROM participants WHERE role = 0;
    GET DIAGNOSTICS gone = ROW_COUNT;
    IF gone > 0 THEN
        RAISE WARNING 'Removed % participant rows that called another account the owner of a zone.', gone;
    END IF;
END $$;

-- Before owners were stopped, an owner could write that someone joined. A joined row of an account that
-- never bound a client number nor wrote a record in the zone shows no sign that its account ever had
-- the zone, so no sign that it accepted: it waits again, and the person accepts again from the
-- invitation their program shows. Done once, when this file first runs on a store: every row joined
-- since then was accepted.
CREATE TABLE IF NOT EXISTS pelto_upgrades (step text PRIMARY KEY);
REVOKE ALL ON pelto_upgrades FROM PUBLIC;
DO $$
DECLARE
    p record;
BEGIN
    IF EXISTS (SELECT 1 FROM pelto_upgrades WHERE step = 'joined rows checked') THEN
        RETURN;
    END IF;
    FOR p IN SELECT owner, zone, participant_id, user_name FROM participants pa WHERE acceptance = 2
            AND NOT EXISTS (SELECT 1 FROM client_bindings b WHERE b.owner = pa.owner AND b.zone = pa.zone
                AND b.user_name = pa.user_name)
            AND NOT EXISTS (SELECT 1 FROM records r WHERE r.owner = pa.owner AND r.zone = pa.zone
                AND (r.creator = pa.user_name OR r.modifier = pa.user_name))
            ORDER BY owner, zone, participant_id LOOP
        RAISE WARNING 'Returned % to waiting in the zone % of %: nothing shows that it accepted.',
            coalesce(p.user_name, p.participant_id), p.zone, p.owner;
        UPDATE participants SET acceptance = 1
            WHERE owner = p.owner AND zone = p.zone AND participant_id = p.participant_id;
    END LOOP;
    INSERT INTO pelto_upgrades (step) VALUES ('joined rows checked');
END $$;
