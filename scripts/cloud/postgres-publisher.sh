#!/usr/bin/env bash
# Lets one account publish the application's release (the public record "latest"): grants its login
# the role pelto_publisher. Run by the store's administrator:
#   postgres-publisher.sh <account> [psql connection options...]
# A release that someone who is not a publisher wrote before the store bound it to publishers is
# removed, so the publisher's next release replaces it. psql quotes the name itself.
set -euo pipefail
account=${1:?usage: postgres-publisher.sh <account> [psql options...]}
shift
psql -v ON_ERROR_STOP=1 -q -X "$@" -v account="$account" <<'SQL'
BEGIN;
GRANT pelto_publisher TO :"account";
DELETE FROM records WHERE owner = '_public' AND zone = '_defaultZone' AND name = 'latest'
    AND NOT pelto_is_publisher(modifier);
COMMIT;
SQL
