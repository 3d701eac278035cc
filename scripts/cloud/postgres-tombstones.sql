-- Tombstones: what the change feed reports of deleted records, kept one change-token lifetime.
-- Loaded by postgres-schema.sql, and by postgres-upgrade-pruning.sql into a store made before.

-- A deletion leaves a tombstone stamped with the deleting client's clock (the setting pelto.clock, set
-- for its transaction), the clock that also dates its change tokens; else with the server's.
CREATE OR REPLACE FUNCTION pelto_record_gone() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $$
DECLARE
    s bigint;
    stamp double precision := coalesce(nullif(current_setting('pelto.clock', true), '')::double precision,
        extract(epoch FROM clock_timestamp()));
BEGIN
    IF OLD.owner <> '_public' THEN
        UPDATE zones SET seq = seq + 1 WHERE owner = OLD.owner AND name = OLD.zone RETURNING seq INTO s;
        IF s IS NOT NULL THEN
            INSERT INTO tombstones (owner, zone, name, type, seq, deleted)
                VALUES (OLD.owner, OLD.zone, OLD.name, OLD.type, s, stamp)
                ON CONFLICT (owner, zone, name) DO UPDATE SET type = excluded.type, seq = excluded.seq,
                    deleted = excluded.deleted;
        END IF;
    END IF;
    RETURN OLD;
END $$;

-- Removes the zone's tombstones of deletions before `before` and raises the zone's pruned mark to the
-- highest change number removed: a token from before the mark then expires instead of missing them.
-- Anyone who may delete in the zone may prune it; pruning early only makes tokens expire sooner.
CREATE OR REPLACE FUNCTION pelto_prune_tombstones(o text, z text, before double precision) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
    mark bigint;
BEGIN
    IF NOT pelto_can_write(o, z) THEN
        RAISE EXCEPTION 'not a writer of the zone' USING ERRCODE = '42501';
    END IF;
    -- The zone's row lock orders prunes against each other and against the zone's writers.
    PERFORM 1 FROM zones WHERE owner = o AND name = z FOR UPDATE;
    WITH gone AS (DELETE FROM tombstones WHERE owner = o AND zone = z AND deleted < before RETURNING seq)
    SELECT max(seq) INTO mark FROM gone;
    IF mark IS NOT NULL THEN
        UPDATE zones SET pruned_seq = greatest(pruned_seq, mark) WHERE owner = o AND name = z;
    END IF;
END $$;

REVOKE ALL ON FUNCTION pelto_record_gone(), pelto_prune_tombstones(text, text, double precision) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pelto_prune_tombstones(text, text, double precision) TO pelto_user;
