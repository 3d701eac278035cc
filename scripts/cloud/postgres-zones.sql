-- A zone's counters are the store's: its generation (which a zone made again changes, so that old
-- change tokens expire), its change number and its pruned mark. Whatever an owner writes into a zone
-- row she makes, made again after deleting it too, the store sets them: a mark past the change number
-- would expire every member's token at every poll, and a change number behind the zone's records would
-- hide the changes after it. Loaded by postgres-schema.sql, and by postgres-upgrade-zones.sql into a
-- store made before; running it again changes nothing.

SET client_min_messages = warning;

-- A zone made again over records and tombstones its row left behind goes on after the highest change
-- number they hold, and every token from before it expires.
CREATE OR REPLACE FUNCTION pelto_zone_counters() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $$
BEGIN
    NEW.generation := floor(random() * 72057594037927936)::bigint;
    NEW.seq := greatest(
        coalesce((SELECT max(r.seq) FROM public.records r WHERE r.owner = NEW.owner AND r.zone = NEW.name), 0),
        coalesce((SELECT max(t.seq) FROM public.tombstones t WHERE t.owner = NEW.owner AND t.zone = NEW.name), 0));
    NEW.pruned_seq := NEW.seq;
    RETURN NEW;
END $$;
REVOKE ALL ON FUNCTION pelto_zone_counters() FROM PUBLIC;
DROP TRIGGER IF EXISTS zones_counters ON zones;
CREATE TRIGGER zones_counters BEFORE INSERT ON zones FOR EACH ROW EXECUTE FUNCTION pelto_zone_counters();

-- What an owner wrote before: a change number behind the zone's records or a mark past it is mended,
-- with a new generation, so that every member reads the zone again once. Each is named.
DO $$
DECLARE
    z record;
BEGIN
    FOR z IN SELECT s.owner, s.name, s.real_seq FROM (SELECT zn.owner, zn.name, zn.seq, zn.pruned_seq,
            greatest(zn.seq,
                coalesce((SELECT max(r.seq) FROM records r WHERE r.owner = zn.owner AND r.zone = zn.name), 0),
                coalesce((SELECT max(t.seq) FROM tombstones t WHERE t.owner = zn.owner AND t.zone = zn.name), 0))
                AS real_seq FROM zones zn) s
            WHERE s.seq < s.real_seq OR s.pruned_seq > s.real_seq ORDER BY s.owner, s.name LOOP
        RAISE WARNING 'Mended the counters of %''s zone %: they did not match its records.', z.owner,
            substr(z.name, 1, 255);
        UPDATE zones SET seq = z.real_seq, pruned_seq = least(pruned_seq, z.real_seq),
            generation = floor(random() * 72057594037927936)::bigint
            WHERE owner = z.owner AND name = z.name;
    END LOOP;
END $$;
