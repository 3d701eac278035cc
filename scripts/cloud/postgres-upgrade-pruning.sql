-- Brings a store made by an earlier postgres-schema.sql up to pruned tombstones. Run once by its
-- administrator; running it again changes nothing:
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-upgrade-pruning.sql
-- Tombstones already there count as deleted now, so they are kept one token lifetime from today.
BEGIN;
ALTER TABLE zones ADD COLUMN IF NOT EXISTS pruned_seq bigint NOT NULL DEFAULT 0;
ALTER TABLE tombstones ADD COLUMN IF NOT EXISTS deleted double precision NOT NULL
    DEFAULT extract(epoch FROM clock_timestamp());
DROP POLICY IF EXISTS tombstones_delete ON tombstones;
CREATE POLICY tombstones_delete ON tombstones FOR DELETE USING (owner = session_user
    AND NOT EXISTS (SELECT 1 FROM zones z WHERE z.owner = tombstones.owner AND z.name = tombstones.zone));
\ir postgres-tombstones.sql
COMMIT;
