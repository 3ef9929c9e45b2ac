#!/usr/bin/env bash
# Checks that every level of every benchmark family is at least as fast as
# the level below it, on one pinned CPU:
#
#   bash scripts/level-scan.sh [options] [FILTER]
#
# FILTER is a Python regular expression matched against family names (a
# benchmark name without its /L<n> level part; default: every family). Each
# family runs in short processes of its own, one per round: each runs every
# level of the family once (levels 0 to 2, then 3 and 4, the order the
# programs register them) and takes its frames from the C library's heap,
# keeping the freed ones, so that the levels of a round mostly meet the
# frames, and the pages, that the level before freed: a frame mapped afresh
# is fast or slow by the pages it gets, by chance, which kept memory-bound
# cases of one library apart by up to 1.19 in paired runs. A level's time is
# its least over the rounds, which the machine's slow spells (1.5 to 1.9
# times, for seconds, on this kind of host) rarely cover all of. A pass is
# the rounds of every family; the passes are compared with each
# other.
#
# Printed: every pair of neighbouring levels whose upper level took more
# than the threshold over the lower one's time in any pass, with its ratio
# in each pass, those over in every pass first. The families of those pairs
# then run again, in more rounds, and a pair counts as slower only when it
# is over the threshold in that rerun too (its ratio is printed after the
# passes'): a slow spell of the machine or a process's unlucky pages rarely
# last through both. Exits 1 when any pair counts as slower, 0 otherwise,
# 3 when a program failed.
#
# Options:
#   --passes N        passes over the families (default 2)
#   --rounds N        rounds (processes) of each family in a pass (default 5)
#   --rerun-rounds N  rounds of the rerun of the listed families (default 10;
#                     0: no rerun, every listed pair counts as slower)
#   --cpu N           the CPU everything runs on (default: the last one)
#   --min-time S      Google Benchmark's --benchmark_min_time per case, seconds (default 0.1)
#   --threshold P     percent slower that counts (default 5)
#   --programs LIST   comma-separated program names, e.g. bench_lut,bench_arith (default: all)
#   --out DIR         where the CSV files go (default: a fresh folder under /tmp)
#   --no-build        use the build already in place
#   --places N        links each program at N places (default 1, at most 64;
#                     the links go to DIR/places) and runs round r of a
#                     family at place (r - 1) mod N: place 0 is the program
#                     as built, place p > 0 the same objects with the library
#                     64 * (29p mod 64) bytes further on (its export wrappers
#                     first, aligned to 16 bytes, 16 more on the links
#                     checked). The loader maps a
#                     program at an address of its own in every process, so
#                     only a function's offset within its page is the same
#                     from one process to the next, and that offset alone
#                     moved some loops by 8 to 11 % (one library against
#                     itself, 64 or 128 bytes apart). With N > 1 a pair's ratio in
#                     a pass is the median over the places of the ratio of
#                     the two levels' least times at each place: the code's
#                     speed, not its place's.
set -uo pipefail

usage() { sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2; }

repo=$(cd "$(dirname "$0")/.." && pwd)
passes=2
rounds=5
rerun_rounds=10
cpu=$(($(nproc) - 1))
min_time=0.1
threshold=5
programs=""
out=""
build=1
places=1
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --passes) passes=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --rerun-rounds) rerun_rounds=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --min-time) min_time=$2; shift 2 ;;
    --threshold) threshold=$2; shift 2 ;;
    --programs) programs=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --places) places=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) args+=("$1"); shift ;;
  esac
done
[ "${#args[@]}" -le 1 ] || usage
filter=${args[0]:-.}
if ! [[ $places =~ ^[0-9]+$ ]] || [ "$places" -lt 1 ] || [ "$places" -gt 64 ]; then
  echo "--places takes a number from 1 to 64" >&2; exit 2
fi

bench_dir="$repo/build/linux-i386-bench/bench"
if [ "$build" = 1 ]; then
  (cd "$repo" && cmake --preset linux-i386-bench > /dev/null && cmake --build --preset linux-i386-bench -j "$(nproc)" > /dev/null) ||
    { echo "the bench build failed" >&2; exit 3; }
fi
[ -n "$out" ] || out=$(mktemp -d /tmp/level-scan.XXXXXX)
mkdir -p "$out"
# The places' programs are linked afresh by each run (an earlier run's links
# in the same folder may hold an older library).
rm -rf "$out/places"

if [ -n "$programs" ]; then
  IFS=, read -r -a names <<< "$programs"
else
  names=()
  for p in "$bench_dir"/bench_*; do
    [ -x "$p" ] && [ -f "$p" ] && names+=("$(basename "$p")")
  done
fi

# place_program NAME PLACE: the program NAME linked at PLACE (the program as
# built for place 0): its own objects, then a padding object of the text
# section's 64-byte alignment, then the library, so that the library's
# members, each aligned to 64 bytes or less, move by the padding's size.
place_program() {
  local name=$1 pl=$2 bytes dir objs
  [ "$pl" = 0 ] && { echo "$bench_dir/$name"; return 0; }
  bytes=$(( 64 * ((29 * pl) % 64) ))
  dir="$out/places/$pl"
  if [ ! -x "$dir/$name" ]; then
    mkdir -p "$dir" || return 1
    [ -f "$dir/pad.o" ] || printf '\t.text\n\t.p2align 6\n\t.skip %d, 0xcc\n\t.section .note.GNU-stack,"",@progbits\n' "$bytes" | as --32 -o "$dir/pad.o" || return 1
    objs=("$bench_dir/CMakeFiles/$name.dir"/*.o)
    g++ -m32 -o "$dir/$name" "${objs[@]}" "$dir/pad.o" "$repo/build/linux-i386-bench/libqxImageProcessing.a" \
      -lbenchmark -lpthread || return 1
  fi
  echo "$dir/$name"
}

# One process per family and round: the frames come from the heap and stay
# there when freed (no block mapped of its own, the heap never trimmed).
# run_families PROGRAM PASS ROUNDS reads the program's families, one per
# line (name, tab, what follows the level part), from its standard input.
failed=0
run_families() {
  local name=$1 pass=$2 n=$3 prog i=0 fam tail rx round
  while IFS=$'\t' read -r fam tail; do
    i=$((i + 1))
    rx="^$(printf '%s' "$fam" | sed 's/[][\\.^$*+?(){}|]/\\&/g')/L[0-4]$(printf '%s' "$tail" | sed 's/[][\\.^$*+?(){}|]/\\&/g')\$"
    for round in $(seq 1 "$n"); do
      prog=$(place_program "$name" $(( (round - 1) % places ))) || { echo "linking $name FAILED" >&2; failed=1; return; }
      MALLOC_MMAP_MAX_=0 MALLOC_TRIM_THRESHOLD_=4000000000 taskset -c "$cpu" "$prog" --benchmark_filter="$rx" \
        --benchmark_min_time="$min_time" --benchmark_format=csv \
        2> /dev/null >> "$out/$name.$pass.$i.$round.csv" || { echo "$name failed on $fam (pass $pass)" >&2; failed=1; }
    done
  done
}

for pass in $(seq 1 "$passes"); do
  for name in "${names[@]}"; do
    prog="$bench_dir/$name"
    [ -x "$prog" ] || { echo "no program $prog" >&2; failed=1; continue; }
    "$prog" --benchmark_list_tests 2> /dev/null |
      python3 -c '
import re, sys
fams = {}
for line in sys.stdin:
    # the level part, and what follows it (/real_time in the threaded cases)
    m = re.match(r"(.*)/L([0-4])((?:/[^/]*)?)$", line.strip())
    if m: fams.setdefault((m.group(1), m.group(3)), set()).add(m.group(2))
for (f, tail), levels in fams.items():
    if len(levels) > 1 and re.search(sys.argv[1], f + tail): print(f + "\t" + tail)
' "$filter" > "$out/$name.families"
    run_families "$name" "$pass" "$rounds" < "$out/$name.families"
  done
  echo "pass $pass of $passes done" >&2
done

# analyse PASSES MODE: with MODE 0, writes the families of the pairs over
# the threshold in the passes to $out/<program>.rerun; with MODE 1, prints
# those pairs with the rerun's ratio (pass PASSES + 1, where there is one)
# and exits 1 when any is over in the rerun as well (or has no rerun); MODE
# 2 is MODE 1 without a rerun.
analyse() {
python3 - "$out" "$1" "$threshold" "$2" "$places" <<'PY'
import csv, glob, os, re, sys
out, passes, threshold, listing = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4] == "0"
places = int(sys.argv[5])
limit = 1 + threshold / 100
# least time per benchmark and program, per pass (the rerun last) and place:
# best[pass][place][(program, benchmark)]; files PROGRAM.PASS.FAMILY.ROUND.csv
best = [[dict() for _ in range(places)] for _ in range(passes + 1)]
for path in glob.glob(os.path.join(out, "*.csv")):
    parts = os.path.basename(path).split(".")
    prog, pass_no, place = parts[0], int(parts[1]) - 1, (int(parts[3]) - 1) % places
    if pass_no > passes: continue
    for row in csv.reader(open(path)):
        if len(row) < 3 or row[0] == "name" or re.search(r"_(mean|median|stddev|cv)$", row[0]):
            continue
        try:
            t = float(row[2])
        except ValueError:
            continue
        name = (prog, row[0])
        best[pass_no][place][name] = min(best[pass_no][place].get(name, t), t)
def ratio(b, hi, lo):
    # the median over the places where both levels have a time, or None
    r = sorted(p[hi] / p[lo] for p in b if hi in p and lo in p)
    if not r: return None
    return r[len(r) // 2] if len(r) % 2 else (r[len(r) // 2 - 1] + r[len(r) // 2]) / 2
families = {}
for prog, name in {k for p in best[0] for k in p}:
    m = re.match(r"(.*)/L([0-4])((?:/[^/]*)?)$", name)
    if m: families.setdefault((prog, m.group(1), m.group(3)), set()).add(int(m.group(2)))
listed = []
for fam, levels in families.items():
    for lv in sorted(levels):
        if lv - 1 not in levels: continue
        hi, lo = (fam[0], f"{fam[1]}/L{lv}{fam[2]}"), (fam[0], f"{fam[1]}/L{lv - 1}{fam[2]}")
        ratios = [r for r in (ratio(b, hi, lo) for b in best[:passes]) if r is not None]
        if ratios and max(ratios) > limit:
            again = ratio(best[passes], hi, lo)
            listed.append((fam, lv, ratios, again))
if listing:
    for prog in {e[0][0] for e in listed}:
        with open(os.path.join(out, prog + ".rerun"), "w") as f:
            for fam in sorted({e[0] for e in listed if e[0][0] == prog}):
                f.write(fam[1] + "\t" + fam[2] + "\n")
    sys.exit(0)
slower = [e for e in listed if e[3] is None or e[3] > limit]
pairs = sum(len(v) - 1 for v in families.values())
print(f"{len(families)} families, {pairs} level pairs, {passes} passes; "
      f"pairs over {threshold:g} %: {len(listed)} (in every pass: {sum(1 for e in listed if min(e[2]) > limit)}); "
      + (f"over in the rerun as well: {len(slower)}" if sys.argv[4] == "1" else "no rerun"))
def line(e):
    fam, lv, ratios, again = e
    s = f"  {fam[1]}{fam[2]} L{lv}/L{lv - 1} " + " ".join(f"{r:.3f}" for r in ratios)
    if again is not None: s += f"  rerun {again:.3f}"
    return s + ("  every pass" if min(ratios) > limit else "")
order = lambda e: (-(e[3] or 0), -max(e[2]))
if slower:
    print("slower:")
    for e in sorted(slower, key=order): print(line(e))
rest = [e for e in listed if e not in slower]
if rest:
    print("within the threshold in the rerun:")
    for e in sorted(rest, key=order): print(line(e))
sys.exit(1 if slower else 0)
PY
}

if [ "$rerun_rounds" -gt 0 ]; then
  rm -f "$out"/*.rerun
  analyse "$passes" 0
  rerun=$((passes + 1))
  for name in "${names[@]}"; do
    [ -f "$out/$name.rerun" ] && run_families "$name" "$rerun" "$rerun_rounds" < "$out/$name.rerun"
  done
  [ -n "$(ls "$out"/*.rerun 2> /dev/null)" ] && echo "rerun done" >&2
  analyse "$passes" 1
else
  analyse "$passes" 2
fi
rc=$?
[ "$failed" = 1 ] && exit 3
exit "$rc"
