-- How the store reads an e-mail address: the form it is kept in, what two addresses are compared by,
-- the skeleton that finds two addresses that could pass for each other, and which addresses it does
-- not take. Pure functions and the table of confusable characters they read; loaded with
-- postgres-lookup.sql, which compares by them. The same rules as src/cloud/store/SqlAddresses.cpp.

SET client_min_messages = warning;

\ir postgres-confusables.sql
REVOKE ALL ON pelto_confusables FROM PUBLIC;

-- What two addresses are compared by: the address in Unicode's compatibility form (NFKC: fullwidth
-- and mathematical letters are the plain ones), lower-cased as Unicode lower-cases, whatever the
-- database's locale (ICU's root collation). The administrator's own statements and the index that
-- keeps look-ups quick call it as whoever writes the users row: anyone may run it.
CREATE OR REPLACE FUNCTION pelto_address_key(e text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE
SET search_path = public, pg_temp AS $$
    SELECT lower(normalize(e, NFKC) COLLATE "und-x-icu")
$$;
GRANT EXECUTE ON FUNCTION pelto_address_key(text) TO PUBLIC;

-- One step of Unicode's confusable skeleton (UTS #39): decomposed, each character replaced by its
-- prototype, decomposed again.
-- In PL/pgSQL, whose plans a session keeps: an SQL function called from another is planned anew at
-- each call.
CREATE OR REPLACE FUNCTION pelto_skeleton(e text) RETURNS text LANGUAGE plpgsql STABLE PARALLEL SAFE
SET search_path = public, pg_temp AS $$
BEGIN
    RETURN (SELECT normalize(string_agg(coalesce((SELECT c.prototype FROM pelto_confusables c WHERE c.ch = t.ch),
            t.ch), '' ORDER BY t.i), NFD)
        -- In the table's collation, whatever the caller's, so that its index finds each character.
        FROM regexp_split_to_table(normalize(e COLLATE "default", NFD), '') WITH ORDINALITY AS t(ch, i));
END $$;

-- The confusable skeleton of an address: two addresses that could pass for each other as they are
-- shown, in their key form (lower-cased), have one. The skeleton is that form's, so no capital "I"
-- passes for "l" and "neil" and "nell" stay two addresses; a prototype given as a capital ("O" for
-- "0") stands for the small letter this form shows: lower-cased and taken again, so that "0scar"
-- meets "oscar".
CREATE OR REPLACE FUNCTION pelto_address_skeleton(e text) RETURNS text LANGUAGE plpgsql STABLE PARALLEL SAFE
SET search_path = public, pg_temp AS $$
BEGIN
    RETURN pelto_skeleton(lower(pelto_skeleton(pelto_address_key(e)) COLLATE "und-x-icu"));
END $$;

-- Why an e-mail address is not one the store gives an account (one English sentence), or null. It is
-- checked in its compatibility form (NFKC), and as given. Spaces or invisible characters around or
-- inside it (every default-ignorable code point of Unicode, as ICU lists them for the one-machine
-- store: fillers, joiners, variation selectors, tag characters, direction marks), control characters,
-- no single "@", a dot at its end (the same domain as without it), or one part (between "@" and ".")
-- mixing the letters of two scripts would make a second address look like the first. The scripts
-- whose letters pass for Latin ones (Greek, Cyrillic) apart, every other script counts as one.
CREATE OR REPLACE FUNCTION pelto_email_problem(e text) RETURNS text LANGUAGE plpgsql IMMUTABLE
SET search_path = public, pg_temp AS $$
DECLARE
    spaces constant text := '[\u0020\u00a0\u1680\u2000-\u200a\u202f\u205f\u3000]';
    hidden constant text := '[\u0001-\u001f\u007f-\u009f\u00ad\u034f\u061c\u115f-\u1160\u17b4-\u17b5'
        '\u180b-\u180f\u200b-\u200f\u2028-\u202e\u2060-\u206f\u3164\ufe00-\ufe0f\ufeff\uffa0\ufff0-\ufff8'
        '\U0001bca0-\U0001bca3\U0001d173-\U0001d17a\U000e0000-\U000e0fff]';
    n constant text := normalize(e, NFKC);
    part text;
BEGIN
    IF n IS NULL OR n = '' THEN
        RETURN NULL;
    END IF;
    IF char_length(n) > 320 THEN
        RETURN 'The e-mail address is longer than 320 characters.';
    END IF;
    IF n ~ ('^(' || spaces || '|' || hidden || ')') OR n ~ ('(' || spaces || '|' || hidden || ')$') THEN
        RETURN 'The e-mail address has spaces or invisible characters around it.';
    END IF;
    IF n ~ hidden OR e ~ hidden THEN
        RETURN 'The e-mail address holds a control character or an invisible one.';
    END IF;
    IF n ~ spaces THEN
        RETURN 'The e-mail address holds a space.';
    END IF;
    IF n !~ '^[^@]+@[^@]+$' THEN
        RETURN 'The e-mail address needs one @ between a name and a domain.';
    END IF;
    IF n ~ '\.$' THEN
        RETURN 'The e-mail address ends in a dot.';
    END IF;
    FOREACH part IN ARRAY regexp_split_to_array(n, '[@.]') LOOP
        IF (part ~ '[A-Za-z\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u024f\u1e00-\u1eff]')::int
            + (part ~ '[\u0370-\u03ff\u1f00-\u1fff]')::int + (part ~ '[\u0400-\u052f]')::int
            + (part ~ '[^\u0001-\u007f\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u024f\u1e00-\u1eff\u0370-\u03ff\u1f00-\u1fff\u0400-\u052f]')::int
            > 1 THEN
            RETURN 'The e-mail address mixes the letters of two scripts in one part, as look-alike addresses do.';
        END IF;
    END LOOP;
    RETURN NULL;
END $$;

REVOKE ALL ON FUNCTION pelto_skeleton(text), pelto_address_skeleton(text), pelto_email_problem(text) FROM PUBLIC;
