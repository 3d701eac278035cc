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

-- Reveals a name and whether an account exists, never the address of another. Where the address, the
-- phone number and the name point at different accounts, none of them is the one meant: the answer
-- is nobody rather than whichever row comes first. An address finds its account in any letter case and
-- in its compatibility forms (fullwidth, mathematical letters), a number in whatever form it is typed.
CREATE OR REPLACE FUNCTION pelto_lookup(e text, p text, n text)
RETURNS TABLE (name text, given text, family text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
    WITH m AS (SELECT u.name, u.given, u.family FROM users u
        WHERE (e IS NOT NULL AND pelto_address_key(u.email) = pelto_address_key(e))
            OR (p IS NOT NULL AND u.phone = pelto_normal_phone(p)) OR (n IS NOT NULL AND u.name = n))
    SELECT m.name, m.given, m.family FROM m WHERE (SELECT count(*) FROM m) = 1
$$;
REVOKE ALL ON FUNCTION pelto_normal_phone(text) FROM PUBLIC;
