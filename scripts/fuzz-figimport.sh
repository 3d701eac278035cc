#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the Figma importer's decoders with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, makes seed inputs, and runs each harness for a bounded time.
#
#   scripts/fuzz-figimport.sh [zstd] [zip] [kiwi] [figfile]     (default: all four)
#   FUZZ_SECONDS=60   time per harness          FUZZ_JOBS=1   parallel fuzzing processes per harness
#   FUZZ_BUILD_JOBS=2 compile jobs
#
# Prints one line per harness with its executions and findings; exits 1 when any harness found a crash.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fuzz-figimport"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_JOBS:-1}"
cxx="${CXX_FUZZ:-clang++}"
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(zstd zip kiwi figfile)
mkdir -p "$out"

target_of() {
    case "$1" in
    zstd) echo fuzz_Zstd ;;
    zip) echo fuzz_Zip ;;
    kiwi) echo fuzz_Kiwi ;;
    figfile) echo fuzz_FigFile ;;
    *) echo "fuzz-figimport: FAIL unknown harness $1" >&2; exit 2 ;;
    esac
}

# One sanitizer build of the harnesses and the libraries they use, shared with scripts/fuzz-document.sh:
# the harnesses link the importer's CMake target, so no list of its sources can fall behind.
build="$root/build/fuzz-cmake"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
        -DPELTO_BUILD_TESTS=OFF -DPELTO_BUILD_BENCHMARKS=OFF -DPELTO_BUILD_FUZZERS=ON > "$out/configure.log" ||
        { echo "fuzz-figimport: FAIL configuring, see $out/configure.log" >&2; exit 1; }
fi
targets=()
for name in "${harnesses[@]}"; do targets+=("$(target_of "$name")"); done
cmake --build "$build" --target "${targets[@]}" -j "${FUZZ_BUILD_JOBS:-2}" > "$out/build.log" ||
    { tail -n 30 "$out/build.log" >&2; echo "fuzz-figimport: FAIL building, see $out/build.log" >&2; exit 1; }

seed() { # name
    local dir="$out/$1/seeds"
    mkdir -p "$dir"
    [ -n "$(ls -A "$dir")" ] && return 0
    local tmp
    tmp="$(mktemp -d)"
    head -c 20000 /dev/urandom > "$tmp/random"
    python3 -c "import sys; sys.stdout.write(''.join('frame layer component %d\n' % i for i in range(3000)))" > "$tmp/text"
    case "$1" in
    zstd)
        for level in 1 3 9 19; do zstd -q -c -"$level" "$tmp/text" > "$dir/text-$level.zst"; done
        zstd -q -c -1 "$tmp/random" > "$dir/random.zst"
        zstd -q -c --ultra -22 "$tmp/text" > "$dir/ultra.zst"
        printf 'small' | zstd -q -c > "$dir/small.zst"
        ;;
    zip)
        (cd "$tmp" && zip -q "$dir/deflated.zip" text random && zip -q -0 "$dir/stored.zip" text)
        python3 - "$dir/zip64.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.comment = b'comment'
    with z.open('big', 'w', force_zip64=True) as o: o.write(b'frame ' * 500)
    z.writestr('images/AbC', b'image')
PY
        ;;
    kiwi | figfile)
        python3 - "$1" "$dir" "$root/tests/figimport/fixtures" <<'PY'
import json, os, struct, sys, zlib, zipfile, io
kind, out, fixtures = sys.argv[1], sys.argv[2], sys.argv[3]
def raw_deflate(b):
    c = zlib.compressobj(6, zlib.DEFLATED, -15); return c.compress(b) + c.flush()
for name in ("kiwi-vectors.json", "fig-messages.json"):
    data = json.load(open(os.path.join(fixtures, name)))
    schema = bytes.fromhex(data["schema"])
    messages = [bytes.fromhex(m["hex"]) for m in data.get("messages", [])] + \
               [bytes.fromhex(h) for h in data.get("scenes", {}).values()]
    for i, m in enumerate(messages):
        if kind == "kiwi":
            open(os.path.join(out, "%s-%d" % (name, i)), "wb").write(struct.pack("<H", len(schema)) + schema + m)
        elif name == "fig-messages.json":
            body = b"fig-kiwi" + struct.pack("<I", 48)
            for chunk in (raw_deflate(schema), raw_deflate(m)):
                body += struct.pack("<I", len(chunk)) + chunk
            open(os.path.join(out, "scene-%d.fig" % i), "wb").write(body)
            if i == 0:
                buffer = io.BytesIO()
                with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
                    z.writestr("canvas.fig", body); z.writestr("images/abc", b"\x89PNG")
                open(os.path.join(out, "wrapped.zip"), "wb").write(buffer.getvalue())
PY
        ;;
    esac
    rm -rf "$tmp"
}

status=0
for name in "${harnesses[@]}"; do
    binary="$build/fuzz/figimport/$(target_of "$name")"
    seed "$name"
    mkdir -p "$out/$name/corpus" "$out/$name/findings"
    log="$out/$name/fuzz.log"
    touch "$out/$name/.start" # findings of earlier runs stay, but only new ones count
    set +e
    rm -f "$out/$name"/fuzz-*.log
    (cd "$out/$name" && "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=262144 -timeout=20 \
        -jobs="$jobs" -workers="$jobs" -artifact_prefix="$out/$name/findings/" -print_final_stats=1 \
        corpus seeds > "$log" 2>&1)
    set -e
    runs=$(grep -h "stat::number_of_executed_units" "$out/$name"/fuzz*.log 2>/dev/null | awk '{s += $2} END {print s + 0}')
    findings=$(find "$out/$name/findings" -type f -newer "$out/$name/.start" | wc -l)
    if [ "$findings" -gt 0 ]; then
        echo "fuzz-figimport: FAIL $name: $runs executions in ${seconds}s, $findings findings in $out/$name/findings"
        status=1
    else
        echo "fuzz-figimport: $name: $runs executions in ${seconds}s, no findings"
    fi
done
exit $status
