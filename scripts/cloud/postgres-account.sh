#!/usr/bin/env bash
# Makes one sharing account on the PostgreSQL store: a login in the role pelto_user and its users row.
#   postgres-account.sh <account> [--email <address>] [--phone <number>] [--connections <n>] [--lookups <n>] [psql connection options...]
# The e-mail address and phone number are the ones the account is found by when someone invites it;
# only the administrator gives them (postgres-address.sh changes them later), no two accounts share
# one, and the store refuses those that could pass for another (see postgres-address.sh). The password is read from standard input (one line; empty for none, where the server
# trusts its socket) and stored by the server as a SCRAM-SHA-256 verifier. The account holds at most
# <n> connections at once (8 unless given: each copy of the program holds two), and its statements,
# lock waits and idle transactions end (see postgres-bounds.sql), and it looks people up by address or
# phone number 100 at once and then <n> a minute (30 unless given; see postgres-lookup.sql). psql
# quotes the name,
# address and password itself; nothing here builds SQL text from them.
set -euo pipefail
usage="usage: postgres-account.sh <account> [--email <address>] [--phone <number>] [--connections <n>] [--lookups <n>] [psql options...]"
account=${1:?$usage}
shift
email="" phone="" connections=8 lookups=30
while [ $# -gt 0 ]; do
    case "$1" in
    --email) email=${2?$usage}; shift 2 ;;
    --phone) phone=${2?$usage}; shift 2 ;;
    --connections) connections=${2?$usage}; shift 2 ;;
    --lookups) lookups=${2?$usage}; shift 2 ;;
    *) break ;;
    esac
done
for n in "$connections" "$lookups"; do
    case "$n" in
    '' | *[!0-9]*) echo "$usage" >&2; exit 2 ;;
    esac
done
IFS= read -r password || password=""
# Through the environment, not the command line, which every user of the machine can read.
PELTO_ACCOUNT_PASSWORD="$password" psql -v ON_ERROR_STOP=1 -q -X "$@" -v account="$account" \
    -v email="$email" -v phone="$phone" -v connections="$connections" -v lookups="$lookups" <<'SQL'
\getenv password PELTO_ACCOUNT_PASSWORD
SET password_encryption = 'scram-sha-256';
-- No statement waits long for what an account holds; the one an account can hold off is tried again.
SET lock_timeout = '10s';
BEGIN;
SELECT (:'password' = '') AS nopassword \gset
\if :nopassword
CREATE ROLE :"account" LOGIN IN ROLE pelto_user;
\else
CREATE ROLE :"account" LOGIN PASSWORD :'password' IN ROLE pelto_user;
\endif
SELECT pelto_bound_account(:'account', :'connections'::integer) \g /dev/null
SELECT pelto_lookup_bound(:'account', :'lookups'::integer) \g /dev/null
INSERT INTO users (name, email, phone) VALUES (:'account', NULLIF(:'email', ''), NULLIF(:'phone', ''));
-- Names bound to the new account that someone took before it existed: its user record's and its
-- subscription's. Whoever took one may hold its row, or the public records' counter, in a transaction
-- it leaves open, its own timeouts lifted: each try waits 3 s, then the store ends the sessions of
-- accounts past their bounds (pelto_end_overdue_holds: a hold of a write lock past 30 s among them)
-- and the delete is tried again, at most 20 times.
SELECT set_config('pelto.account', :'account', true) \g /dev/null
DO $$
DECLARE
    a constant text := current_setting('pelto.account');
    waited constant text := current_setting('lock_timeout');
    tries integer := 0;
BEGIN
    LOOP
        BEGIN
            PERFORM set_config('lock_timeout', '3s', true);
            DELETE FROM records WHERE owner = '_public' AND zone = '_defaultZone'
                AND ((name = a AND type <> 'Users') OR (name = 'subscriber-' || a AND creator <> a));
            PERFORM set_config('lock_timeout', waited, true);
            RETURN;
        EXCEPTION WHEN lock_not_available THEN
            tries := tries + 1;
            IF tries >= 20 THEN
                RAISE EXCEPTION 'The names taken before the account % could not be freed: %', a, SQLERRM
                    USING ERRCODE = SQLSTATE, HINT = 'A session that is no account''s holds them: end it, and run this again.';
            END IF;
        END;
        IF has_function_privilege('public.pelto_end_overdue_holds()', 'EXECUTE') THEN
            PERFORM public.pelto_end_overdue_holds();
        END IF;
    END LOOP;
END $$;
COMMIT;
SQL
