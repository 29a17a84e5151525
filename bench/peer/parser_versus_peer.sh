#!/bin/sh
# The parser's texts per second for each kind against the ZXing Java result parser on the same
# texts, the two run in turn ROUNDS times (default 3); prints every round and the medians.
# Needs the Debian package libzxing-core-java (/usr/share/java/core.jar) and a JDK.
# Give it two cores or more (taskset -c N,M): the JVM compiles on threads of its own, and pinned
# to one core the peer runs 2-4 times slower than it can, which flatters our side.
# Usage: bench/peer/parser_versus_peer.sh BUILD_DIR [ROUNDS]
set -eu
build=${1:?build folder}
rounds=${2:-3}
jar=/usr/share/java/core.jar
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -f "$jar" ] || { echo "no $jar: apt-get install libzxing-core-java" >&2; exit 2; }
javac -d "$work" -cp "$jar" "$here/ResultParserPeer.java"
"$build/bench/parser_bench" --texts "$work/texts"
i=0
while [ "$i" -lt "$rounds" ]; do
    i=$((i + 1))
    "$build/bench/parser_bench" --benchmark_filter='BM_Parse(Mix|Kind)/desktop_files:200' \
        --benchmark_format=csv 2>/dev/null |
        awk -F, -v round="$i" '/^"BM_Parse/ {
            # name, iterations, real and CPU time, unit, bytes/s, items/s, label
            kind = $1; label = $8; gsub(/"/, "", label)
            name = (kind ~ /Mix/) ? "mix" : label
            print "ours", round, name, $7 }' >> "$work/ours"
    java -cp "$jar:$work" ResultParserPeer "$work/texts" | awk -v round="$i" '{ print "peer", round, $1, $2 }' >> "$work/peer"
done
cat "$work/ours" "$work/peer"
echo
echo "medians (texts/s): kind ours peer ratio"
for kind in mix links messages mecards vcards events plain_texts; do
    o=$(awk -v k="$kind" '$3 == k { print $4 }' "$work/ours" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    p=$(awk -v k="$kind" '$3 == k { print $4 }' "$work/peer" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    awk -v k="$kind" -v o="$o" -v p="$p" 'BEGIN { printf "%-12s %12.0f %12.0f %6.2fx\n", k, o, p, o / p }'
done
