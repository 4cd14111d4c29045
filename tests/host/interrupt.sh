#!/bin/sh
# Ctrl-C (SIGINT, which Wine turns into the console's Ctrl-C) and SIGTERM
# sent by pid to a running panelhost: the supervised child stops too, no
# output is left (neither the folder the run made nor its recording and
# trace), one line says the run was interrupted, and the status is 130 for
# an interrupt and non-zero for SIGTERM.
set -u
src="$1"
build="$2"
work="$(mktemp -d "$build/tests/interrupt.XXXXXX")"
trap 'rm -rf "$work"' EXIT
printf 'rate 30\nat 0 snapshot a\nat 60 snapshot b\n' >"$work/s.scenario"
failed=0
fail() {
    echo "interrupt.sh: SIG$sig: $*" >&2
    failed=1
}
# within TENTHS WHAT CHECK: waits until CHECK succeeds, failing with WHAT
# once TENTHS tenths of a second have gone by.
within() {
    limit=$1 what=$2
    shift 2
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        if [ $tries -gt "$limit" ]; then
            fail "$what"
            return
        fi
        sleep 0.1
    done
}
snapshot_staged() { ls "$work"/out/.panelhost-partial-*/a.png >/dev/null 2>&1; }
child_gone() { ! pgrep -f "$work/out" >/dev/null; }
for sig in INT TERM; do
    "$build/panelhost" run "$src/panels/turboprop.ini" "$work/s.scenario" --out "$work/out" \
        --modules "$build/modules" --mapping "$src/feeds/c172p.map" \
        --feed "replay:$src/tests/data/c172p_flight.rec" --record "$work/r.rec" --trace "$work/t.tsv" \
        >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    # Until the first snapshot is written into the staging folder.
    within 600 "the run wrote no snapshot within 60 s" snapshot_staged
    kill -$sig $pid
    wait $pid
    status=$?
    if [ $sig = INT ] && [ $status -ne 130 ]; then fail "exit status $status, expected 130"; fi
    if [ $status -eq 0 ]; then fail "exit status 0"; fi
    # The child stops as well (it sees its parent end), removes its files and,
    # after SIGTERM, writes the line itself.
    within 100 "the child still runs 10 s later" child_gone
    if [ "$(wc -l <"$work/stderr")" -ne 1 ] || ! grep -q "^panelhost: interrupted" "$work/stderr"; then
        fail "stderr is not one line saying so: $(cat "$work/stderr")"
    fi
    left="$(ls -A "$work" | grep -v -e '^s.scenario$' -e '^stdout$' -e '^stderr$')"
    if [ -n "$left" ]; then fail "output left behind: $left"; fi
    rm -rf "$work/out" "$work"/r.rec* "$work"/t.tsv*
done
exit $failed
