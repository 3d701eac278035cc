-- Brings a store made by an earlier postgres-schema.sql up to the rules that keep accounts apart:
-- assets kept per zone and named by their content, public names bound to their kind and writer,
-- client numbers bounded per account. Run once by its administrator; running it again changes
-- nothing:
--   psql -v ON_ERROR_STOP=1 -d pelto -f postgres-upgrade-trust.sql
-- then name the release's publisher: scripts/cloud/postgres-publisher.sh <account> -d pelto
BEGIN;
-- No account's session holds the tables the upgrade changes, nor it and every account behind it.
\ir postgres-take-tables.sql

-- Each asset whose bytes match its name goes to every zone with a record that names it; the rest,
-- which no reader could trust or reach through a zone, are dropped.
DO $$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM information_schema.columns
            WHERE table_schema = 'public' AND table_name = 'assets' AND column_name = 'owner') THEN
        ALTER TABLE assets RENAME TO assets_unzoned;
        CREATE TABLE assets (owner text NOT NULL, zone text NOT NULL, hash text NOT NULL, data bytea NOT NULL,
            PRIMARY KEY (owner, zone, hash), CHECK (octet_length(data) <= 67108864),
            CONSTRAINT assets_named_by_content
                CHECK (hash ~ '^[0-9a-f]{64}$' AND hash = encode(sha256(data), 'hex')));
        INSERT INTO assets (owner, zone, hash, data)
            SELECT r.owner, r.zone, a.hash, a.data FROM assets_unzoned a
                JOIN records r ON position(convert_to(a.hash, 'UTF8') IN r.fields) > 0
            WHERE a.hash ~ '^[0-9a-f]{64}$' AND a.hash = encode(sha256(a.data), 'hex')
            ON CONFLICT DO NOTHING;
        DROP TABLE assets_unzoned;
    END IF;
END $$;

-- Public records that took a name bound to another kind or writer: an account's name, another's
-- subscription, the release's name for something else.
DELETE FROM records r WHERE r.owner = '_public' AND (
    (r.type <> 'Users' AND EXISTS (SELECT 1 FROM users u WHERE u.name = r.name))
    OR (r.type = 'Users' AND r.name <> r.creator)
    OR (left(r.name, 11) = 'subscriber-' AND (r.type <> 'Subscriber' OR r.name <> 'subscriber-' || r.creator))
    OR (r.name = 'latest' AND r.type <> 'Release'));

\ir postgres-trust.sql
COMMIT;
