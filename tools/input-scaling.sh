#!/bin/sh
# How the host's own work grows with its input: a feed protocol of 1,000,
# 10,000 and 100,000 chunks parsed, and a recording of 10,000, 100,000 and
# 1,000,000 packets all due at once replayed, each timed by one run of
# panelhost. Linear growth shows as the time growing tenfold per step.
#   sh tools/input-scaling.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'rate 30\nat 0 snapshot a\n' >"$work/s.scenario"
seconds() {
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/err" || { echo "input-scaling.sh: $(cat "$work/err")" >&2; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
echo "protocol chunks   seconds"
for n in 1000 10000 100000; do
    python3 - "$work" "$n" <<'PY'
import sys
work, n = sys.argv[1], int(sys.argv[2])
with open(f"{work}/p{n}.xml", "w") as f:
    f.write("<PropertyList><generic><output><line_separator>newline</line_separator>"
            "<var_separator>,</var_separator>\n")
    f.write("<chunk><node>/sim/time/elapsed-sec</node></chunk>\n")
    for i in range(n - 1):
        f.write(f"<chunk><name>field {i}</name><node>/extra/field[{i}]</node><type>float</type></chunk>\n")
    f.write("</output><input><var_separator>,</var_separator><line_separator>newline</line_separator>"
            "<chunk><node>/panel-bridge/event</node></chunk><chunk><node>/panel-bridge/sender</node></chunk>"
            "<chunk><node>/panel-bridge/serial</node></chunk></input></generic></PropertyList>\n")
with open(f"{work}/p{n}.map", "w") as f:
    f.write(f"protocol p{n}.xml\nclock /sim/time/elapsed-sec\n/extra/field[0] airspeed_kt\n")
PY
    echo "$n $(seconds "$build/panelhost" run panels/turboprop.ini "$work/s.scenario" --out "$work/out" \
        --feed "flightgear:$((40000 + $$ % 20000))" --mapping "$work/p$n.map" 2>/dev/null)" | awk '{printf "%15s   %7.2f\n", $1, $2}'
done
echo "packets at once   seconds"
for n in 10000 100000 1000000; do
    python3 - "$work" "$n" <<'PY'
import sys
work, n = sys.argv[1], int(sys.argv[2])
with open("tests/data/c172p_flight.rec") as f:
    head = [l for l in f if not l[0].isdigit()]
    f.seek(0)
    packet = [l for l in f if l[0].isdigit()][0].split(" ", 1)[1]
with open(f"{work}/r{n}.rec", "w") as f:
    f.writelines(head)
    f.write(("0.000 " + packet) * n)
PY
    echo "$n $(seconds "$build/panelhost" run panels/turboprop.ini "$work/s.scenario" --out "$work/out" \
        --feed "replay:$work/r$n.rec" --replay-speed max)" | awk '{printf "%15s   %7.2f\n", $1, $2}'
done
