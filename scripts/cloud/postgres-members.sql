-- The rules that keep one account from writing into another's program what the other never wrote: how
-- long names, titles and addresses may be, which addresses the administrator may give, and what a
-- zone's owner writes of its participants. Loaded by postgres-schema.sql after its grants, and by
-- postgres-upgrade-members.sql into a store made before; running it again changes nothing.

SET client_min_messages = warning;

-- What a store made before holds beyond these rules. Names and titles are cut to their limits.
UPDATE users SET given = left(given, 256) WHERE char_length(given) > 256;
UPDATE users SET family = left(family, 256) WHERE char_length(family) > 256;
UPDATE shares SET title = left(title, 1024) WHERE char_length(title) > 1024;
UPDATE participants SET given = left(given, 256) WHERE char_length(given) > 256;
UPDATE participants SET family = left(family, 256) WHERE char_length(family) > 256;
UPDATE participants SET email = left(email, 320) WHERE char_length(email) > 320;
UPDATE participants SET phone = left(phone, 320) WHERE char_length(phone) > 320;

-- Which addresses the administrator may give, how they are kept, and those a store made before holds
-- that the rules no longer take.
\ir postgres-addresses.sql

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
-- Removed by the owner through pelto_remove_participant (postgres-bounds.sql).
DROP POLICY IF EXISTS participants_remove ON participants;
REVOKE INSERT, UPDATE ON participants FROM pelto_user;
GRANT INSERT ON participants TO pelto_user;
GRANT UPDATE (permission, position) ON participants TO pelto_user;

-- Which permissions a participant holds, and the rows an owner forged before it was stopped:
-- postgres-participants.sql.
\ir postgres-participants.sql
