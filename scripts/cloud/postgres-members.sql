-- The rules that keep one account from writing into another's program what the other never wrote: how
-- long names, titles and addresses may be, which addresses the administrator may give, and what a
-- zone's owner writes of its participants. Loaded by postgres-schema.sql after its grants, and by
-- postgres-upgrade-members.sql into a store made before; running it again changes nothing.

SET client_min_messages = warning;

-- Why an e-mail address is not one the store gives an account (one English sentence), or null. Spaces
-- or invisible characters around or inside it, control characters, no single "@", or one part (between
-- "@" and ".") mixing the letters of two scripts would make a second address look like the first. The
-- scripts whose letters pass for Latin ones (Greek, Cyrillic) apart, every other script counts as one.
-- The same rule as emailProblem in src/cloud/store.
CREATE OR REPLACE FUNCTION pelto_email_problem(e text) RETURNS text LANGUAGE plpgsql IMMUTABLE
SET search_path = public AS $$
DECLARE
    spaces constant text := '[\u0020\u00a0\u1680\u2000-\u200a\u202f\u205f\u3000]';
    hidden constant text := '[\u0001-\u001f\u007f-\u009f\u00ad\u200b-\u200f\u2028-\u202e\u2060-\u206f\ufeff]';
    part text;
BEGIN
    IF e IS NULL OR e = '' THEN
        RETURN NULL;
    END IF;
    IF char_length(e) > 320 THEN
        RETURN 'The e-mail address is longer than 320 characters.';
    END IF;
    IF e ~ ('^(' || spaces || '|' || hidden || ')') OR e ~ ('(' || spaces || '|' || hidden || ')$') THEN
        RETURN 'The e-mail address has spaces or invisible characters around it.';
    END IF;
    IF e ~ hidden THEN
        RETURN 'The e-mail address holds a control character or an invisible one.';
    END IF;
    IF e ~ spaces THEN
        RETURN 'The e-mail address holds a space.';
    END IF;
    IF e !~ '^[^@]+@[^@]+$' THEN
        RETURN 'The e-mail address needs one @ between a name and a domain.';
    END IF;
    FOREACH part IN ARRAY regexp_split_to_array(e, '[@.]') LOOP
        IF (part ~ '[A-Za-z\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u024f\u1e00-\u1eff]')::int
            + (part ~ '[\u0370-\u03ff\u1f00-\u1fff]')::int + (part ~ '[\u0400-\u052f]')::int
            + (part ~ '[^\u0001-\u007f\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u024f\u1e00-\u1eff\u0370-\u03ff\u1f00-\u1fff\u0400-\u052f]')::int
            > 1 THEN
            RETURN 'The e-mail address mixes the letters of two scripts in one part, as look-alike addresses do.';
        END IF;
    END LOOP;
    RETURN NULL;
END $$;

-- The administrator's addresses, however given (postgres-account.sh, postgres-address.sh or a
-- statement of its own): an address the store does not take is refused, a phone number is kept in its
-- one form.
CREATE OR REPLACE FUNCTION pelto_users_addresses() RETURNS trigger LANGUAGE plpgsql
SET search_path = public AS $$
DECLARE
    problem text;
BEGIN
    problem := pelto_email_problem(NEW.email);
    IF problem IS NOT NULL THEN
        RAISE EXCEPTION '%', problem USING ERRCODE = '22023';
    END IF;
    IF NEW.email = '' THEN
        NEW.email := NULL;
    END IF;
    IF NEW.phone = '' THEN
        NEW.phone := NULL;
    END IF;
    IF NEW.phone IS NOT NULL THEN
        IF pelto_normal_phone(NEW.phone) IS NULL THEN
            RAISE EXCEPTION 'The phone number is not one: give it with its country code, as +49 30 1234567.'
                USING ERRCODE = '22023';
        END IF;
        NEW.phone := pelto_normal_phone(NEW.phone);
    END IF;
    RETURN NEW;
END $$;

-- What a store made before holds beyond these rules. Names and titles are cut to their limits;
-- numbers go to their one form; an address the store no longer takes, or a number whose form another
-- account holds already, is cleared (and named here), and the administrator gives it again.
UPDATE users SET given = left(given, 256) WHERE char_length(given) > 256;
UPDATE users SET family = left(family, 256) WHERE char_length(family) > 256;
UPDATE shares SET title = left(title, 1024) WHERE char_length(title) > 1024;
UPDATE participants SET given = left(given, 256) WHERE char_length(given) > 256;
UPDATE participants SET family = left(family, 256) WHERE char_length(family) > 256;
UPDATE participants SET email = left(email, 320) WHERE char_length(email) > 320;
UPDATE participants SET phone = left(phone, 320) WHERE char_length(phone) > 320;
DO $$
DECLARE
    u record;
BEGIN
    FOR u IN SELECT name, email FROM users WHERE pelto_email_problem(email) IS NOT NULL LOOP
        RAISE WARNING 'Cleared the e-mail address of %: %', u.name, pelto_email_problem(u.email);
        UPDATE users SET email = NULL WHERE name = u.name;
    END LOOP;
    FOR u IN SELECT name, phone FROM users WHERE phone IS DISTINCT FROM pelto_normal_phone(phone) ORDER BY name LOOP
        IF pelto_normal_phone(u.phone) IS NULL
            OR EXISTS (SELECT 1 FROM users o WHERE o.phone = pelto_normal_phone(u.phone)) THEN
            RAISE WARNING 'Cleared the phone number of %: it is not one, or another account holds it.', u.name;
            UPDATE users SET phone = NULL WHERE name = u.name;
        ELSE
            UPDATE users SET phone = pelto_normal_phone(u.phone) WHERE name = u.name;
        END IF;
    END LOOP;
END $$;

DROP TRIGGER IF EXISTS users_addresses ON users;
CREATE TRIGGER users_addresses BEFORE INSERT OR UPDATE OF email, phone ON users FOR EACH ROW
    EXECUTE FUNCTION pelto_users_addresses();

DO $$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'users_names_bounded') THEN
        ALTER TABLE users ADD CONSTRAINT users_names_bounded
            CHECK (char_length(given) <= 256 AND char_length(family) <= 256);
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'shares_title_bounded') THEN
        ALTER TABLE shares ADD CONSTRAINT shares_title_bounded CHECK (char_length(title) <= 1024);
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'participants_bounded') THEN
        ALTER TABLE participants ADD CONSTRAINT participants_bounded
            CHECK (char_length(given) <= 256 AND char_length(family) <= 256 AND char_length(email) <= 320
                AND char_length(phone) <= 320);
    END IF;
END $$;

-- A zone's owner invites people, changes what they may do and removes them; it never says that
-- someone joined, or who answered an invitation. A participant row the owner writes is an invitation
-- of a private user, still waiting; only pelto_accept_share, run by the participant, accepts it and
-- binds it to the account that accepted (and adds those who come by the link). Of a row, the owner
-- changes only the permission and the place in the list.
DROP POLICY IF EXISTS participants_write ON participants;
DROP POLICY IF EXISTS participants_invite ON participants;
CREATE POLICY participants_invite ON participants FOR INSERT
    WITH CHECK (owner = session_user AND role = 1 AND acceptance = 1
        AND user_name IS DISTINCT FROM session_user);
DROP POLICY IF EXISTS participants_change ON participants;
CREATE POLICY participants_change ON participants FOR UPDATE USING (owner = session_user)
    WITH CHECK (owner = session_user);
DROP POLICY IF EXISTS participants_remove ON participants;
CREATE POLICY participants_remove ON participants FOR DELETE USING (owner = session_user);
REVOKE INSERT, UPDATE ON participants FROM pelto_user;
GRANT INSERT ON participants TO pelto_user;
GRANT UPDATE (permission, position) ON participants TO pelto_user;

REVOKE ALL ON FUNCTION pelto_email_problem(text), pelto_users_addresses() FROM PUBLIC;
