#!/usr/bin/env bash
# Builds the release preset and runs every benchmark; extra arguments go to each benchmark binary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
cmake --preset release
cmake --build --preset release
# The benchmarks of the PostgreSQL store run on a throwaway server of their own, stopped at the end.
pg_folder=$(mktemp -d /tmp/pelto-bench-pg-XXXXXX)
chmod 755 "$pg_folder"
trap 'bash scripts/cloud/test-postgres.sh stop "$pg_folder" >/dev/null 2>&1 || true; rm -rf "$pg_folder"' EXIT
if bash scripts/cloud/test-postgres.sh start "$pg_folder" >/dev/null; then
    export PELTO_BENCH_PGHOST="$pg_folder"
fi
for b in build/release/bench/bench_*; do
    [ -x "$b" ] && "$b" "$@"
done
