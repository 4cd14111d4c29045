#!/bin/sh
# Writes the README's file-fuzz figures from a full run, so that they are
# what the command says and never drift from it: the run below, its output
# put verbatim between the README's two markers. Takes several minutes.
#   sh tools/readme-figures.sh [BUILD_DIR]
set -eu
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$src/build}"
cd "$src"
run="build/panelhost file-fuzz panels/turboprop.ini scenarios/approach.scenario scenarios/takeoff_climb_cruise.scenario --module-mutants 10000 --text-mutants 2000"
figures="$(mktemp)"
trap 'rm -f "$figures" "$figures.readme"' EXIT
# build/ as the README writes it, whichever build folder is given.
sh -c "$(printf '%s' "$run" | sed "s#^build/#$build/#")" >"$figures" 2>/dev/null || true
grep -q '^file-fuzz: ' "$figures" || { echo "readme-figures: the file fuzz printed no figures" >&2; exit 1; }
awk -v figures="$figures" '
    /^<!-- file-fuzz figures: begin -->$/ {
        print; print "";
        while ((getline line < figures) > 0) print "    " line;
        print ""; skip = 1; next
    }
    /^<!-- file-fuzz figures: end -->$/ { skip = 0 }
    !skip { print }
' README.md >"$figures.readme"
grep -q '^<!-- file-fuzz figures: end -->$' "$figures.readme" || { echo "readme-figures: README.md has no markers" >&2; exit 1; }
mv "$figures.readme" README.md
trap 'rm -f "$figures"' EXIT
echo "README.md: file-fuzz figures written"
