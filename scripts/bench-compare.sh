#!/usr/bin/env bash
# Compares the benchmark programs of an older commit with the working tree's,
# side by side on one pinned CPU:
#
#   bash scripts/bench-compare.sh [options] BASE [FILTER]
#
# BASE is any commit git can name; FILTER is a Google Benchmark regular
# expression (default: every benchmark). The bench programs of BASE are built
# in a scratch folder of their own (build/bench-compare/<commit>/: the
# commit's files and their build), the working tree's in build/linux-i386-bench.
# Each round then runs every program of both sides, program by program, the
# older and the newer one after the other (which goes first alternates from
# round to round), all pinned to one CPU. A benchmark's time is the least
# time it took in any round.
#
# Printed: per benchmark the two least times and their ratio new / old
# (below 1 is faster), then the families (a benchmark name without its /L<n>
# level part) slower than the threshold at any level, worst first. Those
# families run again with more rounds before they are called slower; the
# script exits 1 when any remains slower, 0 otherwise.
#
# Options:
#   --rounds N        rounds of the first pass (default 5)
#   --rerun-rounds N  rounds of the second pass over the slower families (default 10)
#   --cpu N           the CPU everything runs on (default: the last one)
#   --min-time S      Google Benchmark's --benchmark_min_time per case, seconds (default 0.1)
#   --threshold P     percent slower that counts (default 3)
#   --programs LIST   comma-separated program names, e.g. bench_lut,bench_arith (default: all)
#   --jobs N          parallel build jobs (default: every CPU)
#   --no-build        use the builds already in place
#   --same-bench      build BASE's library with the working tree's bench/
#                     sources (copied over BASE's before each build, in the
#                     scratch folder build/bench-compare/<commit>-samebench/),
#                     so that both sides time the same cases; with --programs
#                     only those programs are built on BASE's side. For a
#                     BASE whose internal headers the bench sources cannot
#                     use, the build fails and says so.
#   --paired          run both sides in one process: each program of BASE and
#                     the working tree's are linked, by the same command, into
#                     shared libraries of their own (every symbol bound inside
#                     each) that one small program loads
#                     (bench/paired_main.cpp), so that code the two sides share
#                     lies at the same offsets within its pages on both; each
#                     case of one side runs
#                     right beside the same case of the other (which goes
#                     first alternates from round to round). A round is then
#                     one process per program and level group. Both sides
#                     meet the same machine state, where separate processes
#                     differ by their memory and by the machine's speed of
#                     the moment.
#   --repetitions N   with --paired, times each case runs, one after the
#                     other, in a process (default 1); the least time counts
#   --same-pages      with --paired, each process takes every block from the
#                     C library's heap and keeps the freed ones, so that the
#                     frames of a case mostly reuse the pages the same case
#                     of the other side just freed; for memory-bound cases.
#                     A case that writes past its frame then breaks the heap:
#                     bench_color's unaligned RGBToYUV422_8u_C3P3R case did
#                     until its Y frame got a row length of its own, so use
#                     it with a BASE that has that frame, or with
#                     --same-bench.
#   --shift BYTES     with --paired, the working tree's side is linked with
#                     BYTES bytes of padding (a multiple of 64, at most
#                     1048576) in front of its library, so that its
#                     library's code lies BYTES further on (the export
#                     wrappers at its start, aligned to 16 bytes, 16 more
#                     on the links checked). With BASE the
#                     working tree's own commit (and --same-bench), the
#                     ratios are then what the place of the code alone gives.
#   --places N        with --paired, links each program at N places (default
#                     1, at most 64) and runs round r at place (r - 1) mod N:
#                     place 0 is the plain link (with --shift, if given),
#                     place p > 0 puts the older side's library
#                     64 * (29p mod 64) bytes and the newer side's
#                     64 * (43p + 5p^2 mod 64) bytes (on top of --shift)
#                     further on. The loader maps each library at an address
#                     of its own in every process, so only a function's
#                     offset within its page is the same from one process to
#                     the next, and that offset alone moved some loops by
#                     8 to 11 % (the library against itself, 64 or 128
#                     bytes apart). With N > 1 a benchmark's ratio is the median
#                     over the places of the ratio of least times at each
#                     place, which tells the code's speed from its place;
#                     the times printed stay the least of every round. The
#                     second pass runs at N further places (N to 2N - 1,
#                     round r of it at place N + (r - 1) mod N), so that a
#                     family is called slower over 2N places, not over the
#                     N that listed it.
#   --rerun-places M  with --places N, the second pass runs at M further
#                     places instead (N to N + M - 1, round r of it at place
#                     N + (r - 1) mod M; N + M at most 64; default M = N):
#                     at each place the two sides' code lies at other
#                     offsets, and their ratio moves by a few per cent with
#                     them, so the median of more places tells a family a
#                     few per cent slower by its code from one that a few
#                     places put over the threshold.
#
# A program that fails (a crash, a non-zero exit) is reported when it does,
# and the script then exits 3 at the end, whatever the times.
set -uo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

rounds=5
rerun_rounds=10
cpu=$(( $(nproc) - 1 ))
min_time=0.1
threshold=3
programs=""
build=1
jobs=$(nproc)
same_bench=0
paired=0
repetitions=1
shift_bytes=0
places=1
rerun_places=
same_pages=0
usage() { sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2; }
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --rerun-rounds) rerun_rounds=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --min-time) min_time=$2; shift 2 ;;
    --threshold) threshold=$2; shift 2 ;;
    --programs) programs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --same-bench) same_bench=1; shift ;;
    --paired) paired=1; shift ;;
    --repetitions) repetitions=$2; shift 2 ;;
    --same-pages) same_pages=1; shift ;;
    --shift) shift_bytes=$2; shift 2 ;;
    --places) places=$2; shift 2 ;;
    --rerun-places) rerun_places=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) args+=("$1"); shift ;;
  esac
done
[ "${#args[@]}" -ge 1 ] && [ "${#args[@]}" -le 2 ] || usage
base_name=${args[0]}
if ! [[ $shift_bytes =~ ^[0-9]+$ ]] || [ $((shift_bytes % 64)) -ne 0 ] || [ "$shift_bytes" -gt 1048576 ]; then
  echo "--shift takes a multiple of 64 from 0 to 1048576" >&2; exit 2
fi
if [ "$shift_bytes" -gt 0 ] && [ "$paired" = 0 ]; then echo "--shift needs --paired" >&2; exit 2; fi
if ! [[ $places =~ ^[0-9]+$ ]] || [ "$places" -lt 1 ] || [ "$places" -gt 64 ]; then
  echo "--places takes a number from 1 to 64" >&2; exit 2
fi
if [ "$places" -gt 1 ] && [ "$paired" = 0 ]; then echo "--places needs --paired" >&2; exit 2; fi
if [ -n "$rerun_places" ]; then
  if [ "$places" -le 1 ]; then echo "--rerun-places needs --places" >&2; exit 2; fi
  if ! [[ $rerun_places =~ ^[0-9]+$ ]] || [ "$rerun_places" -lt 1 ] || [ $((places + rerun_places)) -gt 64 ]; then
    echo "--rerun-places takes a number from 1 to 64 - N" >&2; exit 2
  fi
else rerun_places=$places; fi
# every place a round runs at: N of the first pass, M of the second
all_places=$(( places > 1 ? places + rerun_places : 1 ))
filter=${args[1]:-.}

base=$(git rev-parse --verify -q "$base_name^{commit}") || { echo "no commit named $base_name" >&2; exit 2; }
short=$(git rev-parse --short "$base")
scratch="$repo/build/bench-compare/$base"
[ "$same_bench" = 1 ] && scratch="$scratch-samebench"
new_bin="$repo/build/linux-i386-bench/bench"
old_bin="$scratch/src/build/linux-i386-bench/bench"
runs="$scratch/runs-$(date +%Y%m%d-%H%M%S)-$$"

mkdir -p "$scratch"
if [ "$build" = 1 ]; then
  WITH_BENCH=1 bash scripts/install-deps.sh || exit 1
  if [ ! -f "$scratch/src/CMakePresets.json" ]; then
    rm -rf "$scratch/src"
    mkdir -p "$scratch/src"
    git archive "$base" | tar -x -C "$scratch/src" || { echo "cannot unpack $short" >&2; exit 1; }
  fi
  targets=()
  if [ "$same_bench" = 1 ]; then
    rm -rf "$scratch/src/bench" && cp -r "$repo/bench" "$scratch/src/bench" || { echo "cannot copy bench/" >&2; exit 1; }
    [ -n "$programs" ] && targets=(--target ${programs//,/ })
  fi
  echo "=== building the bench programs of $short in $scratch"
  ( cd "$scratch/src" && cmake --preset linux-i386-bench >"$scratch/configure.log" 2>&1 &&
    cmake --build --preset linux-i386-bench -j "$jobs" "${targets[@]}" >"$scratch/build.log" 2>&1 ) ||
    { tail -n 30 "$scratch/configure.log" "$scratch/build.log" 2>/dev/null; echo "build of $short FAILED" >&2; exit 1; }
  echo "=== building the working tree's bench programs in build/linux-i386-bench"
  ( cmake --preset linux-i386-bench >build/bench-compare/configure-new.log 2>&1 &&
    cmake --build --preset linux-i386-bench -j "$jobs" >build/bench-compare/build-new.log 2>&1 ) ||
    { tail -n 30 build/bench-compare/configure-new.log build/bench-compare/build-new.log; echo "build of the working tree FAILED" >&2; exit 1; }
fi
mkdir -p "$runs"
started=$SECONDS

# The programs both sides have (and that run a benchmark of the filter).
list=()
for p in "$new_bin"/bench_*; do
  name=$(basename "$p")
  [ -f "$p" ] && [ -x "$p" ] && [ -x "$old_bin/$name" ] || continue
  if [ -n "$programs" ] && ! echo ",$programs," | grep -q ",$name,"; then continue; fi
  list+=("$name")
done
[ "${#list[@]}" -gt 0 ] || { echo "no bench program on both sides" >&2; exit 2; }

# link_paired PROGRAM DIR OLDER_PAD NEWER_PAD: DIR/PROGRAM-older.so (BASE's
# objects and library) and DIR/PROGRAM-newer.so (the working tree's), each
# with bench/paired_main.cpp's hook (hook.o) and by the same command, both
# sides' registration pointed at the hook, each side's library moved on by
# its padding object (none when empty), and DIR/PROGRAM, the file's main
# (main.o), which loads the two. Only links: both sides' objects come from
# their builds.
paired_dir="$scratch/paired"
register=_ZN9benchmark8internal25RegisterBenchmarkInternalEPNS0_9BenchmarkE
# The padding object (PAD) goes between a side's hook and its library: an
# object of the text section's 64-byte alignment, so the library's members,
# each aligned to 64 bytes or less, move by its size.
link_side() {
  local out=$1 objs=$2 lib=$3 tag=$4 w=$5 pad=${6:-} f
  for f in "$objs"/*.o; do
    objcopy --redefine-sym "$register=qxbench_registerHeld" "$f" "$w/$tag-$(basename "$f")" || return 1
  done
  g++ -m32 -shared -Wl,-Bsymbolic -o "$out" "$w"/"$tag"-*.o "$paired_dir/hook.o" ${pad:+"$pad"} "$lib" -lbenchmark -lpthread
}
link_paired() {
  local prog=$1 dir=$2 older_pad=$3 newer_pad=$4 w="$2/$1.work"
  rm -rf "$w" && mkdir -p "$w" || return 1
  link_side "$dir/$prog-older.so" "$scratch/src/build/linux-i386-bench/bench/CMakeFiles/$prog.dir" \
      "$scratch/src/build/linux-i386-bench/libqxImageProcessing.a" older "$w" "$older_pad" &&
    link_side "$dir/$prog-newer.so" "$repo/build/linux-i386-bench/bench/CMakeFiles/$prog.dir" \
        "$repo/build/linux-i386-bench/libqxImageProcessing.a" newer "$w" "$newer_pad" &&
    g++ -m32 -o "$dir/$prog" "$paired_dir/main.o" -lbenchmark -lpthread -ldl
}
# place_dir PLACE: where the programs of that place are ($paired_dir itself
# for place 0).
place_dir() { if [ "$1" = 0 ]; then echo "$paired_dir"; else echo "$paired_dir/place$1"; fi; }
# pad_object BYTES: a padding object of BYTES bytes (none for 0), made once.
pad_object() {
  [ "$1" -gt 0 ] || return 0
  local f="$paired_dir/pad$1.o"
  [ -f "$f" ] || printf '\t.text\n\t.p2align 6\n\t.skip %d, 0xcc\n\t.section .note.GNU-stack,"",@progbits\n' "$1" | as --32 -o "$f" || return 1
  echo "$f"
}
if [ "$paired" = 1 ]; then
  mkdir -p "$paired_dir"
  echo "=== linking the paired programs in $paired_dir"
  # The hook and the main, the same for every program.
  g++ -m32 -O2 -std=c++17 -fPIC -DQX_PAIRED_SIDE -c bench/paired_main.cpp -o "$paired_dir/hook.o" &&
    g++ -m32 -O2 -std=c++17 -c bench/paired_main.cpp -o "$paired_dir/main.o" ||
    { echo "building bench/paired_main.cpp FAILED" >&2; exit 1; }
  [ "$shift_bytes" -gt 0 ] && echo "=== the working tree's library linked $shift_bytes bytes further on"
  for ((pl = 0; pl < all_places; pl++)); do
    older_bytes=$(( 64 * ((29 * pl) % 64) ))
    newer_bytes=$(( shift_bytes + 64 * ((43 * pl + 5 * pl * pl) % 64) ))
    dir=$(place_dir "$pl") && mkdir -p "$dir" &&
      older_pad=$(pad_object "$older_bytes") && newer_pad=$(pad_object "$newer_bytes") ||
      { echo "building the padding FAILED" >&2; exit 1; }
    [ "$places" -gt 1 ] && echo "=== place $pl: the older library $older_bytes bytes further on, the newer $newer_bytes"
    for prog in "${list[@]}"; do
      link_paired "$prog" "$dir" "$older_pad" "$newer_pad" >"$dir/$prog.log" 2>&1 ||
        { cat "$dir/$prog.log"; echo "linking the paired $prog FAILED" >&2; exit 1; }
    done
  done
fi
# The programs of the round being run (pass sets it).
round_dir=${paired_dir}
# place_of ROUND: the place a round runs at: (r - 1) mod N in the first
# pass, N + (r - 1) mod M in the second (whose rounds start at rounds + 1).
place_of() {
  if [ "$places" -le 1 ]; then echo 0
  elif [ "$1" -le "$rounds" ]; then echo $(( ($1 - 1) % places ))
  else echo $(( places + ($1 - rounds - 1) % rerun_places )); fi
}

# paired_env PROGRAM COMMAND...: COMMAND, with the two sides of the paired
# PROGRAM named in its environment when the run is paired.
#
# With --same-pages a paired process also takes every block from the C
# library's heap and keeps the freed ones (no block mapped and unmapped of
# its own), so the frames of a case mostly reuse the pages the same case of
# the other side just freed. A frame mapped afresh is fast or slow by the
# pages it gets, by chance, which kept memory-bound pairs apart by up to 1.19
# where both sides had the same library.
paired_env() {
  local prog=$1; shift
  if [ "$paired" = 1 ] && [ "$same_pages" = 1 ]; then
    MALLOC_MMAP_MAX_=0 MALLOC_TRIM_THRESHOLD_=4000000000 QX_PAIRED_OLDER="$round_dir/$prog-older.so" \
      QX_PAIRED_NEWER="$round_dir/$prog-newer.so" "$@"
  elif [ "$paired" = 1 ]; then
    QX_PAIRED_OLDER="$round_dir/$prog-older.so" QX_PAIRED_NEWER="$round_dir/$prog-newer.so" "$@"
  else "$@"; fi
}

# run_side SIDE BIN PROGRAM FILTER ROUND: one program of one side, its CSV
# rows appended as "side,round,name,real time in ns" to $runs/times.
#
# The cases of levels 0 to 2 and those of levels 3 and 4 run in two processes
# of their own: once a thread has run a 256-bit instruction, this kind of
# processor runs the legacy SSE code of levels 0 to 2 up to twice as slowly
# for a while (until the thread is switched out), so a program that times
# its levels in order would time levels 0 to 2 of its later cases slow or
# fast by chance. No host meets that: a processor with AVX runs level 3 or 4.
run_side() {
  local side=$1 bin=$2 prog=$3 flt=$4 round=$5 group names re
  # Names without the older side's mark: both sides' cases of a name run.
  names=$(paired_env "$prog" taskset -c "$cpu" "$bin/$prog" --benchmark_list_tests --benchmark_filter="$flt" 2>/dev/null |
    sed 's/^OLD://' | awk '!seen[$0]++')
  for group in low high; do
    re=$(echo "$names" | awk -v group="$group" '
      NF == 0 { next }
      { high = ($0 ~ /\/L[34](\/|$)/) }
      (group == "high") != high { next }
      { n = $0; gsub(/[][\\.^$*+?(){}|]/, "\\\\&", n); re = re (re == "" ? "" : "|") n }
      END { if (re != "") print "^(OLD:)?(" re ")$" }')
    [ -n "$re" ] && run_cases "$side" "$bin" "$prog" "$re" "$round"
  done
}

# run_cases SIDE BIN PROGRAM REGEX ROUND: one process of one side.
# In a paired process the side is each case's own: "OLD:" marks the older.
run_cases() {
  local side=$1 bin=$2 prog=$3 flt=$4 round=$5 extra=()
  [ "$side" = paired ] && extra=(--benchmark_repetitions="$repetitions")
  QX_PAIRED_FIRST=$( (( round % 2 )) && echo old || echo new) paired_env "$prog" taskset -c "$cpu" "$bin/$prog" --benchmark_filter="$flt" --benchmark_min_time="$min_time" \
      "${extra[@]}" --benchmark_format=csv 2>/dev/null |
    awk -F, -v side="$side" -v round="$round" '
      NR == 1 || $1 !~ /^"/ { next }
      {
        line = $0; name = $1
        # the name is quoted and may hold commas: the rest follows its closing quote
        if (substr(name, length(name), 1) != "\"") {
          match(line, /^"[^"]*"/); name = substr(line, 1, RLENGTH); line = substr(line, RLENGTH + 2)
          split(line, f, ",")
        } else { split(substr(line, length(name) + 2), f, ",") }
        gsub(/"/, "", name)
        if (f[8] != "") next                          # error_occurred
        if (name ~ /_(mean|median|stddev|cv)$/) next  # aggregates of repetitions
        s = side
        if (s == "paired") { s = "new"; if (sub(/^OLD:/, "", name)) s = "old" }
        t = f[2]; u = f[4]
        m = (u == "us") ? 1e3 : (u == "ms") ? 1e6 : (u == "s") ? 1e9 : 1
        printf "%s,%s,%s,%.1f\n", s, round, name, t * m
      }' >>"$runs/times"
  local status=${PIPESTATUS[0]}
  if [ "$status" != 0 ]; then
    echo "!!! $prog ($side, round $round) exited with status $status: its cases after the failure have no time" >&2
    echo "$prog $side round $round status $status" >>"$runs/failed"
  fi
}

# pass FIRST_ROUND LAST_ROUND FILTER: rounds of both sides, alternating.
pass() {
  local r prog
  for ((r = $1; r <= $2; r++)); do
    round_dir=$(place_dir "$(place_of "$r")")
    if [ "$places" -gt 1 ]; then echo "=== round $r of $2 (CPU $cpu, place $(place_of "$r"))" >&2
    else echo "=== round $r of $2 (CPU $cpu)" >&2; fi
    for prog in "${list[@]}"; do
      if [ "$paired" = 1 ]; then
        run_side paired "$round_dir" "$prog" "$3" "$r"
      elif (( r % 2 )); then
        run_side old "$old_bin" "$prog" "$3" "$r"; run_side new "$new_bin" "$prog" "$3" "$r"
      else
        run_side new "$new_bin" "$prog" "$3" "$r"; run_side old "$old_bin" "$prog" "$3" "$r"
      fi
    done
  done
}

# report: the per-benchmark table and, in $runs/slower, the slower families
# worst first ("worst ratio family levels"); with --places, the ratio at
# each place in $runs/places ("benchmark ratio at place 0, 1, ... N + M - 1",
# "-" where a place has no time of a side).
report() {
  local r map=""
  for ((r = 1; r <= rounds + rerun_rounds; r++)); do map="$map $(place_of "$r")"; done
  awk -F, -v thr="$threshold" -v table="$1" -v slower="$runs/slower" -v places="$places" -v all="$all_places" -v map="$map" \
      -v byplace="$runs/places" '
    BEGIN { split(map, at, " ") }
    {
      k = $3; p = at[$2]  # the place of the round, as place_of gives it
      if (!(k in seen)) { seen[k] = 1; order[++n] = k }
      if ($1 == "old") { if (!(k in o) || $4 < o[k]) o[k] = $4; if (!((k, p) in op) || $4 < op[k, p]) op[k, p] = $4 }
      else             { if (!(k in w) || $4 < w[k]) w[k] = $4; if (!((k, p) in wp) || $4 < wp[k, p]) wp[k, p] = $4 }
    }
    END {
      if (table) printf "%-72s %12s %12s %7s\n", "benchmark", "old ns", "new ns", "new/old"
      printf "" >slower
      if (places > 1) printf "" >byplace
      for (i = 1; i <= n; i++) {
        k = order[i]
        if (!(k in o) || !(k in w) || o[k] <= 0) continue
        r = w[k] / o[k]
        if (places > 1) {
          # the median of the ratios at the places both sides have times at
          m = 0; line = k
          for (p = 0; p < all; p++) {
            if (((k, p) in op) && ((k, p) in wp) && op[k, p] > 0) {
              x = wp[k, p] / op[k, p]; line = line sprintf(" %.3f", x)
              for (j = m; j > 0 && v[j] > x; j--) v[j + 1] = v[j]
              v[j + 1] = x; m++
            } else line = line " -"
          }
          print line >>byplace
          if (m > 0) r = (m % 2) ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
        }
        if (table) printf "%-72s %12.0f %12.0f %7.3f\n", k, o[k], w[k], r
        fam = k; lvl = ""
        if (match(fam, /\/L[0-9]+/)) { lvl = substr(fam, RSTART + 2, RLENGTH - 2); fam = substr(fam, 1, RSTART - 1) substr(fam, RSTART + RLENGTH) }
        if (r > 1 + thr / 100) {
          if (!(fam in worst) || r > worst[fam]) worst[fam] = r
          lv[fam] = lv[fam] (lv[fam] == "" ? "" : " ") (lvl == "" ? "-" : "L" lvl) sprintf("=%.3f", r)
        }
      }
      for (f in worst) printf "%.3f %s %s\n", worst[f], f, lv[f] >>slower
      close(slower)
      if (places > 1) close(byplace)
    }' "$runs/times"
  sort -rn -o "$runs/slower" "$runs/slower"
}

echo "=== $short (old) against the working tree (new): ${#list[@]} programs, filter '$filter', $rounds rounds, min time $min_time s"
pass 1 "$rounds" "$filter"
# finish STATUS: exit STATUS, or 3 when a program failed in any round.
finish() {
  if [ -s "$runs/failed" ]; then
    echo "programs that FAILED (their later cases have no time):" >&2
    sed 's/^/  /' "$runs/failed" >&2
    exit 3
  fi
  exit "$1"
}

report 1
if [ ! -s "$runs/slower" ]; then
  echo "no family slower than $threshold % (raw times: $runs/times; $(( (SECONDS - started) / 60 )) minutes)"
  finish 0
fi
echo
echo "families slower than $threshold % after $rounds rounds, worst first:"
sed 's/^/  /' "$runs/slower"

# Second pass: only the slower families, more rounds; the least times now
# cover both passes.
# A family name lacks its /L<n> part: match it with the level anywhere after.
alt=$(awk '{ f = $2; gsub(/[][\\.^$*+?(){}|]/, "\\\\&", f); n = split(f, p, "/"); re = "^" p[1]; for (i = 2; i <= n; i++) re = re "/(L[0-9]+/)?" p[i]; printf "%s%s", (NR > 1 ? "|" : ""), re "(/L[0-9]+)?$" }' "$runs/slower")
echo
echo "=== rerunning them: $rerun_rounds more rounds"
pass $((rounds + 1)) $((rounds + rerun_rounds)) "$alt"
report 0
if [ ! -s "$runs/slower" ]; then
  echo "after $((rounds + rerun_rounds)) rounds no family is slower than $threshold % (raw times: $runs/times; $(( (SECONDS - started) / 60 )) minutes)"
  finish 0
fi
echo "slower than $threshold % after $((rounds + rerun_rounds)) rounds, worst first (new/old per level):"
sed 's/^/  /' "$runs/slower"
echo "(raw times: $runs/times; $(( (SECONDS - started) / 60 )) minutes)"
finish 1
