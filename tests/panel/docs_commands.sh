#!/bin/sh
# Every build/panelhost command of README.md and docs/*.md, as written, from
# a folder laid out like a fresh clone with its build: each must exit 0.
# Long runs get a bound added after what is written (the last value of an
# option counts); the window commands need a display and a live feed
# needs FlightGear running (tools/fly-check.sh runs that), so both are left out.
set -u
src="$1"
build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ln -s "$src/panels" "$work/panels"
ln -s "$src/scenarios" "$work/scenarios"
ln -s "$src/feeds" "$work/feeds"
ln -s "$src/tests" "$work/tests"
ln -s "$build" "$work/build"
cd "$work" || exit 1

# Indented lines starting with build/panelhost, continuations joined,
# trailing comments cut.
commands="$(for f in "$src/README.md" "$src"/docs/*.md; do
    awk '
        /^    build\/panelhost/ { line = $0; sub(/^ +/, "", line); while (line ~ /\\$/) { sub(/\\$/, "", line); getline more; sub(/^ +/, " ", more); line = line more } sub(/ +#.*$/, "", line); print line }
    ' "$f"
done)"

count=0
failed=0
printf '%s\n' "$commands" > "$work/.list"
while IFS= read -r line; do
    [ -n "$line" ] || continue
    set -- $line
    command="${2:-}"
    case "$line" in
        *"--feed flightgear"*) continue ;;
    esac
    case "$command" in
        view|bench-view) continue ;;
        fuzz) extra="--calls 200" ;;
        file-fuzz) extra="--module-mutants 16 --text-mutants 8" ;;
        soak) extra="--frames 40" ;;
        bench-panel) extra="--frames 10 --runs 5" ;;
        bench) extra="--frames 20" ;;
        *) extra="" ;;
    esac
    count=$((count + 1))
    sh -c "$line $extra" >"$work/.stdout" 2>"$work/.stderr"
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAILED (exit $status): $line $extra"
        cat "$work/.stderr"
        failed=$((failed + 1))
    fi
done < "$work/.list"
# The README's file-fuzz figures are the output of the full run it writes
# (tools/readme-figures.sh puts them there): their counts must be that run's.
full="$(grep -A1 '^    build/panelhost file-fuzz ' "$src/README.md" | tr -d '\\\n' | sed 's/  */ /g')"
modules_n="$(printf '%s' "$full" | sed -n 's/.*--module-mutants \([0-9]*\).*/\1/p')"
texts_n="$(printf '%s' "$full" | sed -n 's/.*--text-mutants \([0-9]*\).*/\1/p')"
header="    file-fuzz: $((modules_n + texts_n)) runs ($modules_n module mutants of 8 modules, $texts_n panel and scenario files), seed 1,"
if ! grep -qF "$header" "$src/README.md"; then
    echo "FAILED: README.md's file-fuzz figures are not those of its full run (sh tools/readme-figures.sh): no line starting"
    echo "$header"
    failed=$((failed + 1))
fi
echo "$count commands run, $failed failed"
[ "$count" -gt 10 ] && [ "$failed" -eq 0 ]
