-- Reveals a name and whether an account exists, never the address of another. Where the address, the
-- phone number and the name point at different accounts, none of them is the one meant: the answer
-- is nobody rather than whichever row comes first.
CREATE OR REPLACE FUNCTION pelto_lookup(e text, p text, n text)
RETURNS TABLE (name text, given text, family text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
    WITH m AS (SELECT u.name, u.given, u.family FROM users u
        WHERE (e IS NOT NULL AND lower(u.email) = lower(e)) OR (p IS NOT NULL AND u.phone = p)
            OR (n IS NOT NULL AND u.name = n))
    SELECT m.name, m.given, m.family FROM m WHERE (SELECT count(*) FROM m) = 1
$$;
