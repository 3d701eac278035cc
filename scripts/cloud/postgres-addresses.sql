-- The administrator's addresses, however given (postgres-account.sh, postgres-address.sh or a statement
-- of its own): an address the store does not take is refused, one is kept in its key form
-- (pelto_address_key: NFKC, lower-cased) with its confusable skeleton beside it, and none may share its skeleton with another
-- account's, so that no address passes for another; a phone number is kept in its one form. Loaded by
-- postgres-members.sql; running it again changes nothing. The rules themselves:
-- postgres-address-forms.sql.

ALTER TABLE users ADD COLUMN IF NOT EXISTS email_skeleton text;
-- Every text an account's address could pass for (pelto_address_readings), each held by one account, so
-- that the server itself keeps two accounts given at once from addresses that pass for each other.
CREATE TABLE IF NOT EXISTS address_readings (reading text PRIMARY KEY,
    name text NOT NULL REFERENCES users (name) ON DELETE CASCADE);
CREATE INDEX IF NOT EXISTS address_readings_name ON address_readings (name);
REVOKE ALL ON address_readings FROM PUBLIC;
-- The index of look-ups runs it as whoever writes a users row (postgres-schema.sql revokes every
-- function from PUBLIC after it was made).
GRANT EXECUTE ON FUNCTION pelto_address_key(text) TO PUBLIC;

-- SECURITY DEFINER: the checks it calls are no one's to run, and an administrator role that neither
-- owns the schema nor is a superuser still gives addresses through it.
CREATE OR REPLACE FUNCTION pelto_users_addresses() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $$
DECLARE
    problem text;
BEGIN
    IF NEW.email = '' THEN
        NEW.email := NULL;
    END IF;
    problem := pelto_email_problem(NEW.email);
    IF problem IS NOT NULL THEN
        RAISE EXCEPTION '%', problem USING ERRCODE = '22023';
    END IF;
    NEW.email := pelto_address_key(NEW.email);
    NEW.email_skeleton := pelto_address_skeleton(NEW.email);
    IF EXISTS (SELECT 1 FROM users o WHERE o.name <> NEW.name AND o.email_skeleton = NEW.email_skeleton)
        OR EXISTS (SELECT 1 FROM address_readings r WHERE r.name <> NEW.name
            AND r.reading = ANY (pelto_address_readings(NEW.email))) THEN
        IF EXISTS (SELECT 1 FROM users o WHERE o.name <> NEW.name
                AND pelto_address_key(o.email) = pelto_address_key(NEW.email)) THEN
            RAISE EXCEPTION 'Another account already has this e-mail address or phone number.'
                USING ERRCODE = '23505';
        END IF;
        RAISE EXCEPTION 'Another account already has an e-mail address that could pass for this one.'
            USING ERRCODE = '23505';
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
        IF EXISTS (SELECT 1 FROM users o WHERE o.name <> NEW.name AND o.phone = NEW.phone) THEN
            RAISE EXCEPTION 'Another account already has this e-mail address or phone number.'
                USING ERRCODE = '23505';
        END IF;
    END IF;
    RETURN NEW;
END $$;
REVOKE ALL ON FUNCTION pelto_users_addresses() FROM PUBLIC;

-- The readings of the address the row now holds, once it is written. Another account's transaction
-- giving an address that passes for this one at the same time meets them here.
CREATE OR REPLACE FUNCTION pelto_users_readings() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $$
BEGIN
    DELETE FROM address_readings WHERE name = NEW.name;
    INSERT INTO address_readings (reading, name)
        SELECT r, NEW.name FROM unnest(pelto_address_readings(NEW.email)) r;
    RETURN NULL;
EXCEPTION WHEN unique_violation THEN
    RAISE EXCEPTION 'Another account already has an e-mail address that could pass for this one.'
        USING ERRCODE = '23505';
END $$;
REVOKE ALL ON FUNCTION pelto_users_readings() FROM PUBLIC;

-- What a store made before holds beyond these rules: an address the store no longer takes, every
-- address of a group that could pass for one another (the store cannot tell which was meant), and a
-- number that has no one form or whose form another account holds already are cleared, each named in
-- a warning for the administrator to give again; the rest go to their kept forms.
DROP TRIGGER IF EXISTS users_addresses ON users;
DROP TRIGGER IF EXISTS users_readings ON users;
DO $$
DECLARE
    u record;
BEGIN
    FOR u IN SELECT name, email FROM users WHERE pelto_email_problem(email) IS NOT NULL ORDER BY name LOOP
        RAISE WARNING 'Cleared the e-mail address of %: %', u.name, pelto_email_problem(u.email);
        UPDATE users SET email = NULL WHERE name = u.name;
    END LOOP;
    UPDATE users SET email = NULL WHERE email = '';
    -- The loop reads the addresses as they were before it clears any: a whole group goes. Each
    -- address's skeleton is worked out once, and the accounts counted by it.
    FOR u IN SELECT name FROM (SELECT name, skeleton, count(*) OVER (PARTITION BY skeleton) AS alike
            FROM (SELECT name, pelto_address_skeleton(email) AS skeleton FROM users WHERE email IS NOT NULL) s) g
            WHERE skeleton IS NOT NULL AND alike > 1 ORDER BY name LOOP
        RAISE WARNING 'Cleared the e-mail address of %: another account holds it, or one that could pass for it.',
            u.name;
        UPDATE users SET email = NULL WHERE name = u.name;
    END LOOP;
    UPDATE users SET email = pelto_address_key(email) WHERE email IS DISTINCT FROM pelto_address_key(email);
    UPDATE users SET email_skeleton = s.skeleton
        FROM (SELECT name, pelto_address_skeleton(email) AS skeleton FROM users) s
        WHERE users.name = s.name AND users.email_skeleton IS DISTINCT FROM s.skeleton;
    -- The readings anew: first each address's skeleton, which no two hold, then the rest. Two addresses
    -- given before the store read letters in both their cases may pass for each other: both are kept,
    -- as given, and named for the administrator to give one of them another.
    DELETE FROM address_readings;
    INSERT INTO address_readings (reading, name) SELECT email_skeleton, name FROM users WHERE email IS NOT NULL;
    FOR u IN SELECT name, email FROM users WHERE email IS NOT NULL ORDER BY name LOOP
        INSERT INTO address_readings (reading, name)
            SELECT r, u.name FROM unnest(pelto_address_readings(u.email)) r ON CONFLICT (reading) DO NOTHING;
    END LOOP;
    FOR u IN SELECT DISTINCT least(a.name, r.name) AS one, greatest(a.name, r.name) AS other
            FROM users a CROSS JOIN LATERAL unnest(pelto_address_readings(a.email)) x
            JOIN address_readings r ON r.reading = x AND r.name <> a.name
            WHERE a.email IS NOT NULL ORDER BY 1, 2 LOOP
        RAISE WARNING 'The e-mail addresses of % and % could pass for each other: both are kept, as given before %',
            u.one, u.other, 'the store read their letters in both cases; give one of them another with postgres-address.sh.';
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

CREATE TRIGGER users_addresses BEFORE INSERT OR UPDATE OF email, phone, email_skeleton ON users FOR EACH ROW
    EXECUTE FUNCTION pelto_users_addresses();
CREATE TRIGGER users_readings AFTER INSERT OR UPDATE OF email ON users FOR EACH ROW
    EXECUTE FUNCTION pelto_users_readings();
CREATE UNIQUE INDEX IF NOT EXISTS users_email_skeleton ON users (email_skeleton);
CREATE INDEX IF NOT EXISTS users_email_key ON users (pelto_address_key(email));

-- An invitation to an address is accepted by the account holding it in any form or case.
\ir postgres-accept.sql
