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

-- How one character of an address's decomposed key shows in the key form (lower-cased): its skeleton,
-- whose prototypes given as capitals stand for the small letters this form shows.
CREATE OR REPLACE FUNCTION pelto_shown_skeleton(c text) RETURNS text LANGUAGE plpgsql STABLE PARALLEL SAFE
SET search_path = public, pg_temp AS $$
BEGIN
    RETURN pelto_skeleton(lower(pelto_skeleton(c) COLLATE "und-x-icu"));
END $$;

-- Every text an address could pass for, its skeleton first; the same rule as addressReadings in
-- src/cloud/store/SqlAddresses.cpp. A character of ASCII shows only as its small letter, the form an
-- address is shown in, so that a capital I passing for an l makes no two honest addresses alike ("neil"
-- and "nell"). Any other letter is judged by the prototypes of both its cases: Unicode gives them for
-- letters of one case ("Ƅ" for "b" but none for "ƅ"; "ӏ" for "i" but "Ӏ" for "l"), and a typeface
-- draws a small letter as much like its capital as like the prototype. A part (between "@" and ".")
-- holding a letter outside ASCII, each of whose letters could pass for plain Latin ones (ASCII and the
-- combining marks drawn over it), could pass for each plain Latin text they make (Unicode's
-- whole-script confusables: "аӏісе", wholly Cyrillic, for "alice"; "ƅob" for "bob"). Null when there
-- are more than 1024.
CREATE OR REPLACE FUNCTION pelto_address_readings(e text) RETURNS text[] LANGUAGE plpgsql STABLE PARALLEL SAFE
SET search_path = public, pg_temp AS $$
DECLARE
    plain constant text := '^[\u0001-\u007f\u0300-\u036f\u1ab0-\u1aff\u1dc0-\u1dff\u20d0-\u20ff\ufe20-\ufe2f]*$';
    room constant integer := 1024;
    primary_reading constant text := pelto_address_skeleton(e);
    readings text[] := ARRAY[''];
    part text[] := '{}';       -- the characters of the part read so far
    choices text[] := '{}';    -- each one's plain Latin readings, joined by chr(1)
    shown text := '';          -- the part as shown
    beyond_ascii boolean := false;
    latin boolean := true;
    options text[];
    c text;
    low text;
    up text;
    count bigint;
BEGIN
    IF e IS NULL THEN
        RETURN NULL;
    END IF;
    FOR c IN SELECT t.ch FROM regexp_split_to_table(normalize(pelto_address_key(e) COLLATE "default", NFD) || '@', '')
            WITH ORDINALITY AS t(ch, i) ORDER BY t.i LOOP
        IF c IN ('@', '.') THEN
            -- The part ends: read as shown, or as each plain Latin text its letters could pass for.
            IF beyond_ascii AND latin THEN
                count := 1;
                FOREACH low IN ARRAY choices LOOP
                    count := least(count * cardinality(string_to_array(low, chr(1))), room + 1);
                END LOOP;
                IF count * cardinality(readings) > room THEN
                    RETURN NULL;
                END IF;
                options := ARRAY[''];
                FOREACH low IN ARRAY choices LOOP
                    options := ARRAY(SELECT o || x FROM unnest(options) WITH ORDINALITY AS a(o, i),
                        unnest(string_to_array(low, chr(1))) WITH ORDINALITY AS b(x, j) ORDER BY a.i, b.j);
                END LOOP;
                options := options || shown;
            ELSE
                options := ARRAY[shown];
            END IF;
            readings := ARRAY(SELECT r || o FROM unnest(readings) WITH ORDINALITY AS a(r, i),
                unnest(options) WITH ORDINALITY AS b(o, j) ORDER BY a.i, b.j);
            readings := ARRAY(SELECT r || pelto_shown_skeleton(c) FROM unnest(readings) r);
            part := '{}';
            choices := '{}';
            shown := '';
            beyond_ascii := false;
            latin := true;
            CONTINUE;
        END IF;
        low := pelto_shown_skeleton(c);
        shown := shown || low;
        options := CASE WHEN low ~ plain THEN ARRAY[low] ELSE '{}' END;
        IF ascii(c) >= 128 THEN
            beyond_ascii := true;
            IF upper(c COLLATE "und-x-icu") <> c THEN
                up := pelto_shown_skeleton(upper(c COLLATE "und-x-icu"));
                IF up <> low AND up ~ plain THEN
                    options := options || up;
                END IF;
            END IF;
        END IF;
        latin := latin AND cardinality(options) > 0;
        choices := choices || array_to_string(options, chr(1));
    END LOOP;
    -- The "@" added to close the last part.
    RETURN ARRAY[primary_reading] || ARRAY(SELECT DISTINCT normalize(left(r, -1), NFD) FROM unnest(readings) r
        WHERE normalize(left(r, -1), NFD) <> primary_reading ORDER BY 1);
END $$;

-- Why an e-mail address is not one the store gives an account (one English sentence), or null. It is
-- checked in its compatibility form (NFKC), and as given. Spaces or invisible characters around or
-- inside it (every default-ignorable code point of Unicode, as ICU lists them for the one-machine
-- store: fillers, joiners, variation selectors, tag characters, direction marks), control characters,
-- no single "@", a dot at its end (the same domain as without it), or one part (between "@" and ".")
-- mixing the letters of two scripts would make a second address look like the first. The scripts
-- whose letters pass for Latin ones (Greek, Cyrillic) apart, every other script counts as one.
CREATE OR REPLACE FUNCTION pelto_email_problem(e text) RETURNS text LANGUAGE plpgsql STABLE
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
    IF pelto_address_readings(n) IS NULL THEN
        RETURN 'The e-mail address has too many letters that could pass for others to be checked against the '
            'other accounts'' addresses.';
    END IF;
    RETURN NULL;
END $$;

REVOKE ALL ON FUNCTION pelto_skeleton(text), pelto_address_skeleton(text), pelto_shown_skeleton(text),
    pelto_address_readings(text), pelto_email_problem(text) FROM PUBLIC;
