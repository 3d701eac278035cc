#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the sharing store's tests.
#   test-postgres.sh start <folder>   initdb in <folder>, serve on a Unix socket in it only, load the
#                                     schema, make the accounts alice, bob, carol, erin, ivan, judy,
#                                     those below (trusted; erin publishes releases), dana (password
#                                     "it's a \ pass word") and sam (password "sam's right password",
#                                     for the tests that count its refused sign-ins); alice, bob,
#                                     carol, ivan and judy have the addresses <name>@example.org,
#                                     alice also the phone number +15550001 and ivan +15550002. The
#                                     address test moves ivan's and judy's addresses, so they are
#                                     nobody else's fixtures. mallory, trudy, victor, wendy, oscar
#                                     and peggy (<name>@example.org, oscar
#                                     also +15550003) are the hostile-member tests' alone: they change
#                                     their names and peggy's addresses.
#   test-postgres.sh stop <folder>    stop the server and delete the folder
#   test-postgres.sh pause <folder>   stop the server and keep its data, as a server that went down
#   test-postgres.sh resume <folder>  start the paused server again on the same socket
# PELTO_PG_SETTINGS adds settings of the server's own ("-c name=value ...") for a test that needs them.
# PostgreSQL refuses to run as root, so as root the cluster runs as the user nobody. Outside CI a
# machine without PostgreSQL skips (the tests then skip too); in CI that is a failure.
set -euo pipefail
action=${1:?usage: test-postgres.sh start|stop|pause|resume <folder>}
folder=${2:?usage: test-postgres.sh start|stop|pause|resume <folder>}
here=$(cd "$(dirname "$0")" && pwd)
bin=${PELTO_PG_BIN:-/usr/lib/postgresql/15/bin}
# The server's user may not be allowed into the caller's folder.
cd /

as_server() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

case "$action" in
start)
    if [ ! -x "$bin/initdb" ]; then
        if [ -n "${CI:-}" ]; then
            echo "test-postgres: FAIL: no PostgreSQL server under $bin" >&2
            exit 1
        fi
        echo "test-postgres: no PostgreSQL server under $bin; the PostgreSQL tests skip"
        exit 0
    fi
    if [ -d "$folder" ]; then
        as_server "$bin/pg_ctl" -D "$folder/data" -m immediate stop >/dev/null 2>&1 || true
        rm -rf "$folder"
    fi
    mkdir -m 0700 -p "$folder"
    if [ "$(id -u)" = 0 ]; then chown nobody "$folder"; fi
    as_server "$bin/initdb" -D "$folder/data" -A trust -U pelto_admin -E UTF8 --no-sync >"$folder/initdb.log"
    # One account signs in with a password, so the tests see one reach the server; the rest are trusted.
    # sam signs in with a password too; only the tests of a refused sign-in use it, and they count the
    # refusals the server logs for it.
    # The accounts reach the store's databases only, as the README asks of a server's administrator: in
    # another, where nothing is revoked, a login could fill the server's one lock table.
    as_server sh -c "{ echo 'local postgres,template0,template1 +pelto_user reject'; echo 'local all dana scram-sha-256'; echo 'local all sam scram-sha-256'; cat '$folder/data/pg_hba.conf'; } >'$folder/data/pg_hba.new' &&
        mv '$folder/data/pg_hba.new' '$folder/data/pg_hba.conf'"
    as_server "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$folder' -c fsync=off -c full_page_writes=off ${PELTO_PG_SETTINGS:-}" \
        start >/dev/null
    psql_admin=(psql -X -q -v ON_ERROR_STOP=1 -h "$folder" -U pelto_admin)
    "${psql_admin[@]}" -d postgres -c "CREATE DATABASE pelto"
    "${psql_admin[@]}" -d pelto -f "$here/postgres-schema.sql" >/dev/null
    # The administrator gives the addresses: alice and bob theirs as their accounts are made, carol hers
    # afterwards. The tests run many programs of one account at once, more than a person does.
    connections=40
    # Each test looks people up as fast as it runs; the look-up test's own account has the bound an
    # account gets unless its administrator chooses another.
    lookups=60000
    echo "" | "$here/postgres-account.sh" alice --connections "$connections" --lookups "$lookups" --email alice@example.org --phone +15550001 \
        -h "$folder" -U pelto_admin -d pelto
    echo "" | "$here/postgres-account.sh" bob --connections "$connections" --lookups "$lookups" --email bob@example.org -h "$folder" -U pelto_admin -d pelto
    echo "" | "$here/postgres-account.sh" carol --connections "$connections" --lookups "$lookups" -h "$folder" -U pelto_admin -d pelto
    "$here/postgres-address.sh" carol --email carol@example.org -h "$folder" -U pelto_admin -d pelto
    echo "it's a \\ pass word" | "$here/postgres-account.sh" dana --connections "$connections" --lookups "$lookups" -h "$folder" -U pelto_admin -d pelto
    echo "sam's right password" | "$here/postgres-account.sh" sam --connections "$connections" --lookups "$lookups" -h "$folder" -U pelto_admin -d pelto
    echo "" | "$here/postgres-account.sh" ivan --connections "$connections" --lookups "$lookups" --email ivan@example.org --phone +15550002 \
        -h "$folder" -U pelto_admin -d pelto
    echo "" | "$here/postgres-account.sh" judy --connections "$connections" --lookups "$lookups" --email judy@example.org -h "$folder" -U pelto_admin -d pelto
    for account in mallory trudy victor wendy peggy; do
        echo "" | "$here/postgres-account.sh" "$account" --connections "$connections" --lookups "$lookups" --email "$account@example.org" \
            -h "$folder" -U pelto_admin -d pelto
    done
    echo "" | "$here/postgres-account.sh" oscar --connections "$connections" --lookups "$lookups" --email oscar@example.org --phone +15550003 \
        -h "$folder" -U pelto_admin -d pelto
    # erin publishes the application's release.
    echo "" | "$here/postgres-account.sh" erin --connections "$connections" --lookups "$lookups" -h "$folder" -U pelto_admin -d pelto
    "$here/postgres-publisher.sh" erin -h "$folder" -U pelto_admin -d pelto
    echo "test-postgres: serving on $folder"
    ;;
stop)
    if [ -d "$folder/data" ]; then
        as_server "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$folder"
    ;;
pause)
    as_server "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null
    ;;
resume)
    as_server "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$folder' -c fsync=off -c full_page_writes=off ${PELTO_PG_SETTINGS:-}" \
        start >/dev/null
    ;;
*)
    echo "usage: test-postgres.sh start|stop|pause|resume <folder>" >&2
    exit 2
    ;;
esac
