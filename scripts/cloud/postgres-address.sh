#!/usr/bin/env bash
# Gives an account of the PostgreSQL store its e-mail address or phone number, or changes or clears it
# (an empty value clears). Accounts never set their own: an invitation to an address reaches the one
# account the administrator gave it to, and the store refuses an address another account holds. It
# refuses too an address that could pass for another (spaces or invisible characters around or in it,
# control characters, a dot at its end, the letters of two scripts in one part, or a confusable skeleton
# another account's address has: "0scar@example.org" beside "oscar@example.org"), and a phone number
# without its country code. An address is checked in its compatibility form (fullwidth and
# mathematical letters are the plain ones), kept and shown in its key form (that form lower-cased) and
# found in any letter case; a number is kept in one form,
# "+" and digits (+49 30 1234567 is kept as +49301234567), and found in whatever form it is typed.
#   postgres-address.sh <account> [--email <address>] [--phone <number>] [psql connection options...]
set -euo pipefail
usage="usage: postgres-address.sh <account> [--email <address>] [--phone <number>] [psql options...]"
account=${1:?$usage}
shift
set_email=0 set_phone=0 email="" phone=""
while [ $# -gt 0 ]; do
    case "$1" in
    --email) set_email=1; email=${2?$usage}; shift 2 ;;
    --phone) set_phone=1; phone=${2?$usage}; shift 2 ;;
    *) break ;;
    esac
done
if [ "$set_email$set_phone" = 00 ]; then
    echo "$usage" >&2
    exit 2
fi
psql -v ON_ERROR_STOP=1 -q -X "$@" -v account="$account" -v email="$email" -v phone="$phone" \
    -v set_email="$set_email" -v set_phone="$set_phone" <<'SQL'
BEGIN;
SELECT set_config('pelto.account', :'account', true) \g /dev/null
DO $$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM users WHERE name = current_setting('pelto.account')) THEN
        RAISE EXCEPTION 'there is no account %', current_setting('pelto.account');
    END IF;
END $$;
-- The store's trigger checks the address and number, refuses one another account holds (or, for an
-- address, one that could pass for it) and keeps each in its form.
UPDATE users SET
    email = CASE WHEN :set_email = 1 THEN NULLIF(:'email', '') ELSE email END,
    phone = CASE WHEN :set_phone = 1 THEN NULLIF(:'phone', '') ELSE phone END
    WHERE name = :'account';
COMMIT;
SQL
