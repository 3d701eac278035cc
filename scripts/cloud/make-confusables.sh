#!/usr/bin/env bash
# Writes postgres-confusables.sql: the prototypes of Unicode's confusable characters (UTS #39) as ICU
# knows them, for the server's pelto_address_skeleton, so that the server and the one-machine store
# (which asks ICU itself) find the same addresses alike. Run again when the ICU of the machines
# changes: bash scripts/cloud/make-confusables.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/confusables.cpp" <<'CPP'
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>
#include <unicode/uversion.h>

#include <cstdio>

// Each assigned code point that decomposition leaves as it is (the skeleton decomposes first) and
// whose skeleton is another text: the code point and the code points of its skeleton.
int main() {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* checker = uspoof_open(&status);
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status))
        return 1;
    UVersionInfo version;
    u_getVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    std::printf("-- Made by make-confusables.sh from ICU %s; do not edit.\n", text);
    std::printf("CREATE TABLE IF NOT EXISTS pelto_confusables (ch text PRIMARY KEY, prototype text NOT NULL);\n");
    std::printf("INSERT INTO pelto_confusables (ch, prototype)\n");
    std::printf("SELECT chr(c), coalesce((SELECT string_agg(chr(p), '' ORDER BY i) FROM unnest(ps) WITH ORDINALITY AS u(p, i)), '')\n");
    std::printf("FROM (VALUES\n");
    bool first = true;
    for (UChar32 c = 1; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || u_charType(c) == U_UNASSIGNED)
            continue;
        UChar in[2];
        int32_t length = 0;
        UBool error = false;
        U16_APPEND(in, length, 2, c, error);
        status = U_ZERO_ERROR;
        if (!unorm2_isNormalized(nfd, in, length, &status))
            continue;
        UChar out[64];
        status = U_ZERO_ERROR;
        const int32_t n = uspoof_getSkeleton(checker, 0, in, length, out, 64, &status);
        if (U_FAILURE(status))
            return 1;
        if (n == length && out[0] == in[0] && (length == 1 || out[1] == in[1]))
            continue;
        std::printf("%s(%d, '{", first ? "    " : ",\n    ", c);
        for (int32_t i = 0; i < n;) {
            UChar32 p;
            U16_NEXT(out, i, n, p);
            std::printf(i < n ? "%d," : "%d", p);
        }
        // The first row gives the column its type; the rest follow it.
        std::printf(first ? "}'::int[])" : "}')");
        first = false;
    }
    std::printf(") v(c, ps)\nON CONFLICT (ch) DO UPDATE SET prototype = EXCLUDED.prototype;\n");
    uspoof_close(checker);
    return 0;
}
CPP
# shellcheck disable=SC2046
g++ -O1 -o "$work/confusables" "$work/confusables.cpp" $(pkg-config --cflags --libs icu-i18n icu-uc)
"$work/confusables" >"$here/postgres-confusables.sql"
