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
SET lock_timeout = '10s';
BEGIN;
SELECT set_config('pelto.account', :'account', true) \g /dev/null
DO $$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM users WHERE name = current_setting('pelto.account')) THEN
        RAISE EXCEPTION 'there is no account %', current_setting('pelto.account');
    END IF;
END $$;
-- The store's trigger checks the address and number, refuses one another account holds (or, for an
-- address, one that could pass for it) and keeps each in its form. The account may hold its row in a
-- transaction it leaves open, its own timeouts lifted: each try waits 3 s, then the store ends the
-- sessions of accounts past their bounds (pelto_end_overdue_holds: a hold of a write lock past 30 s
-- among them) and the change is tried again, at most 20 times.
SELECT set_config('pelto.email', :'email', true), set_config('pelto.phone', :'phone', true),
    set_config('pelto.set_email', :'set_email', true), set_config('pelto.set_phone', :'set_phone', true) \g /dev/null
DO $$
DECLARE
    waited constant text := current_setting('lock_timeout');
    tries integer := 0;
BEGIN
    LOOP
        BEGIN
            PERFORM set_config('lock_timeout', '3s', true);
            UPDATE users SET
                email = CASE WHEN current_setting('pelto.set_email') = '1'
                    THEN NULLIF(current_setting('pelto.email'), '') ELSE email END,
                phone = CASE WHEN current_setting('pelto.set_phone') = '1'
                    THEN NULLIF(current_setting('pelto.phone'), '') ELSE phone END
                WHERE name = current_setting('pelto.account');
            PERFORM set_config('lock_timeout', waited, true);
            RETURN;
        EXCEPTION WHEN lock_not_available THEN
            tries := tries + 1;
            IF tries >= 20 THEN
                RAISE EXCEPTION 'The account''s row could not be changed: %', SQLERRM
                    USING ERRCODE = SQLSTATE, HINT = 'A session that is no account''s holds it: end it, and run this again.';
            END IF;
        END;
        IF has_function_privilege('public.pelto_end_overdue_holds()', 'EXECUTE') THEN
            PERFORM public.pelto_end_overdue_holds();
        END IF;
    END LOOP;
END $$;
COMMIT;
SQL
