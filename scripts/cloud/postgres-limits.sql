-- How much of every text one account writes and the others read the store keeps, how many people a
-- share holds and how large a presence record is. Loaded by postgres-schema.sql, and by
-- postgres-upgrade-limits.sql into a store made before; running it again changes nothing. The same
-- limits as the record logic's in src/cloud/store (SqlBackend.h):
--   a participant's login (user_name)           63 bytes, as PostgreSQL bounds every login
--   zone names, record names and types           255 bytes
--   share tokens, participant ids, change tags   64 characters (the store makes them of 16 or 32)
--   a share's type                               "pelto.document", the only one there is
--   a presence record's fields                   64 KiB
--   the people of one share                      100 besides its owner

SET client_min_messages = warning;

-- A share's people: every member's program lists each of them and fetches each one's name and photo,
-- and its directory of people keeps 200, those of its other files and invitations too. An owner shares
-- a file with the people it works with; a share of more is refused, the link's visitors too. One
-- insert at a time per zone, so that two together do not pass the count.
CREATE OR REPLACE FUNCTION pelto_participants_counted() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $$
BEGIN
    PERFORM pg_advisory_xact_lock(hashtextextended(NEW.owner || '/' || NEW.zone, 0));
    IF (SELECT count(*) FROM participants WHERE owner = NEW.owner AND zone = NEW.zone) >= 100 THEN
        RAISE EXCEPTION 'A shared file can have at most 100 people besides its owner.' USING ERRCODE = '54000';
    END IF;
    RETURN NEW;
END $$;
REVOKE ALL ON FUNCTION pelto_participants_counted() FROM PUBLIC;
DROP TRIGGER IF EXISTS participants_counted ON participants;
CREATE TRIGGER participants_counted BEFORE INSERT ON participants FOR EACH ROW
    EXECUTE FUNCTION pelto_participants_counted();

-- What a store made before holds beyond these limits, where a text is nobody's name for anything: a
-- share's type becomes the one there is, a change tag too long a new one, and a participant's login
-- longer than any login (which no account could ever accept) is cleared: the row stays, an invitation
-- by its address. Each cleared login is named here.
UPDATE shares SET share_type = 'pelto.document' WHERE share_type IS DISTINCT FROM 'pelto.document';
UPDATE shares SET change_tag = substr(md5(random()::text || clock_timestamp()::text), 1, 16)
    WHERE char_length(change_tag) > 64;
DO $$
DECLARE
    p record;
BEGIN
    FOR p IN SELECT owner, zone, participant_id FROM participants WHERE octet_length(user_name) > 63 LOOP
        RAISE WARNING 'Cleared the login of participant % of %''s zone %: it is longer than any login.',
            substr(p.participant_id, 1, 64), p.owner, substr(p.zone, 1, 255);
        UPDATE participants SET user_name = NULL
            WHERE owner = p.owner AND zone = p.zone AND participant_id = p.participant_id;
    END LOOP;
END $$;

-- A share of more than 100 people from before the bound keeps them all; each is named for its owner,
-- whose program's next save of it keeps the 100 it lists.
DO $$
DECLARE
    s record;
BEGIN
    FOR s IN SELECT owner, zone, count(*) AS people FROM participants GROUP BY owner, zone
            HAVING count(*) > 100 ORDER BY owner, zone LOOP
        RAISE WARNING 'The share of %''s zone % holds % people, more than 100: kept; its readers list 100.',
            substr(s.owner, 1, 63), substr(s.zone, 1, 255), s.people;
    END LOOP;
END $$;

-- The limits. Names that rows are known by (zones, records, tokens, participants) are not cut: a row
-- already longer stays as it is, named in a warning for the administrator; the readers read no more
-- than the limits of it, and the store takes no new row or change beyond them.
DO $$
DECLARE
    c record;
    broken bigint;
BEGIN
    FOR c IN SELECT * FROM (VALUES
        ('zones', 'zones_name_bounded', 'octet_length(name) <= 255'),
        ('records', 'records_names_bounded',
            'octet_length(zone) <= 255 AND octet_length(name) <= 255 AND octet_length(type) <= 255 '
            'AND char_length(change_tag) <= 64'),
        ('records', 'records_presence_bounded', 'type <> ''Presence'' OR octet_length(fields) <= 65536'),
        ('shares', 'shares_names_bounded',
            'octet_length(zone) <= 255 AND char_length(token) <= 64 AND char_length(change_tag) <= 64 '
            'AND share_type = ''pelto.document'''),
        ('participants', 'participants_names_bounded',
            'octet_length(zone) <= 255 AND char_length(participant_id) <= 64 AND octet_length(user_name) <= 63'))
        AS t(tab, con, rule) LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = c.con) THEN
            EXECUTE format('ALTER TABLE %I ADD CONSTRAINT %I CHECK (%s) NOT VALID', c.tab, c.con, c.rule);
        END IF;
        BEGIN
            EXECUTE format('ALTER TABLE %I VALIDATE CONSTRAINT %I', c.tab, c.con);
        EXCEPTION WHEN check_violation THEN
            EXECUTE format('SELECT count(*) FROM %I WHERE NOT (%s)', c.tab, c.rule) INTO broken;
            RAISE WARNING '% rows of % are beyond the limit % (%): kept, read cut, changed only within it.',
                broken, c.tab, c.con, c.rule;
        END;
    END LOOP;
END $$;

-- An invitation is read by its link's token, by whoever holds it: no more than the limits of what
-- the share's owner wrote.
CREATE OR REPLACE FUNCTION pelto_share_by_token(t text)
RETURNS TABLE (owner text, zone text, title text, share_type text, public_permission bigint)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
    SELECT substr(s.owner, 1, 63), substr(s.zone, 1, 255), substr(s.title, 1, 1024), substr(s.share_type, 1, 64),
        s.public_permission
    FROM shares s WHERE s.token = t
$$;
