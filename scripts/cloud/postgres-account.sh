#!/usr/bin/env bash
# Makes one sharing account on the PostgreSQL store: a login in the role pelto_user and its users row.
#   postgres-account.sh <account> [psql connection options...]
# The password is read from standard input (one line; empty for none, where the server trusts its
# socket) and stored by the server as a SCRAM-SHA-256 verifier. psql quotes the name and password
# itself; nothing here builds SQL text from them.
set -euo pipefail
account=${1:?usage: postgres-account.sh <account> [psql options...]}
shift
IFS= read -r password || password=""
# Through the environment, not the command line, which every user of the machine can read.
PELTO_ACCOUNT_PASSWORD="$password" psql -v ON_ERROR_STOP=1 -q -X "$@" -v account="$account" <<'SQL'
\getenv password PELTO_ACCOUNT_PASSWORD
SET password_encryption = 'scram-sha-256';
SELECT (:'password' = '') AS nopassword \gset
\if :nopassword
CREATE ROLE :"account" LOGIN IN ROLE pelto_user;
\else
CREATE ROLE :"account" LOGIN PASSWORD :'password' IN ROLE pelto_user;
\endif
INSERT INTO users (name) VALUES (:'account');
-- Names bound to the new account that someone took before it existed: its user record's and its
-- subscription's.
DELETE FROM records WHERE owner = '_public' AND zone = '_defaultZone'
    AND ((name = :'account' AND type <> 'Users') OR (name = 'subscriber-' || :'account' AND creator <> :'account'));
SQL
