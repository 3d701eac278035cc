-- Brings a store made by an earlier postgres-schema.sql up to pruned tombstones. Run once by its
-- administrator; running it again changes nothing:
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-upgrade-pruning.sql
-- Tombstones already there count as deleted now, so they are kept one token lifetime from today.
BEGIN;
-- No account's session holds the tables the upgrade changes, nor it and every account behind it.
\ir postgres-take-tables.sql
ALTER TABLE zones ADD COLUMN IF NOT EXISTS pruned_seq bigint NOT NULL DEFAULT 0;
ALTER TABLE tombstones ADD COLUMN IF NOT EXISTS deleted double precision NOT NULL
    DEFAULT extract(epoch FROM clock_timestamp());
-- Tombstones are removed only with their zone or by pruning (postgres-bounds.sql).
DROP POLICY IF EXISTS tombstones_delete ON tombstones;
\ir postgres-tombstones.sql
COMMIT;
