# Measuring for bench/run.sh (sourced): wall-clock time and peak RSS of a
# command, medians, and the measurements of the packers and the decoders.
# Reads: WORK, SHM, BIN, BENCH_SOURCE, NODE_MODULES, CORPUS, CORPUS_TOTAL, TAR,
# TAR_SIZE, RUNS, SLOW_RUNS.
# Sets: T, RSS, NRUNS (by key), BAD (key: why it failed), BYTES (unpacked
# bytes per decoder key), PACKED (archive or stream sizes).
# shellcheck shell=bash disable=SC2034

log() { printf 'bench: %s\n' "$*" >&2; }

now_ns() { date +%s%N; }

# seconds_between T0_NS T1_NS: the seconds from one now_ns to another.
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", (b - a) / 1e9}'; }

# median of the numbers on stdin
median() { LC_ALL=C sort -g | awk '{v[NR] = $1} END {if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# measure KEY RUNS BEFORE CHECK -- COMMAND...: runs COMMAND RUNS times under
# /usr/bin/time. BEFORE (a shell function name or ":") runs before each run,
# untimed; CHECK (a function name or ":") runs after each run and must
# succeed. Sets T[KEY] (median seconds) and RSS[KEY] (the highest peak in
# KiB), or BAD[KEY] with a reason.
declare -A T RSS BAD NRUNS
measure() {
  local key="$1" runs="$2" before="$3" check="$4" i t0 t1 times="" peak=0 rss
  shift 5
  for ((i = 1; i <= runs; i++)); do
    $before
    t0=$(now_ns)
    if ! /usr/bin/time -f %M -o "$WORK/$key.rss" "$@" > "$WORK/$key.out" 2> "$WORK/$key.err"; then
      BAD[$key]="exit status non-zero: $(tail -n 2 "$WORK/$key.err" | tr '\n' ' ' | cut -c1-160)"
      log "$key failed: ${BAD[$key]}"
      return 1
    fi
    t1=$(now_ns)
    if ! $check; then
      BAD[$key]="output check failed"
      log "$key: output check failed"
      return 1
    fi
    times+="$(seconds_between "$t0" "$t1")"$'\n'
    rss=$(tail -n 1 "$WORK/$key.rss")
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  T[$key]=$(printf '%s' "$times" | median)
  RSS[$key]=$peak
  NRUNS[$key]=$runs
  log "$key: median ${T[$key]} s over $runs run(s), peak RSS $peak KiB"
}

# Unpacked bytes per decoder measurement (the tar for gzip), and the sizes of
# the archives and streams.
declare -A BYTES PACKED

# measure_packers: rarpack at every level (solid) into $WORK/corpus-mN.rar,
# gzip -9 and xz -6 of the tar; then the gzip -6 stream that gzip -dc decodes
# (its packing time is not a figure).
measure_packers() {
  local level arc runs
  for level in 1 2 3 4 5; do
    arc="$WORK/corpus-m$level.rar"
    runs=$RUNS
    [ "$level" -ge 4 ] && runs=$SLOW_RUNS
    measure "pack_m$level" "$runs" "rm -f $arc" : -- "$BIN/rarpack" a "-m$level" -s -q "$arc" "$CORPUS" &&
      PACKED[m$level]=$(stat -c %s "$arc")
  done
  measure gzip9 "$SLOW_RUNS" : : -- sh -c 'gzip -9 -c "$1" > "$2"' sh "$TAR" "$WORK/corpus.tar.9.gz" &&
    PACKED[gzip9]=$(stat -c %s "$WORK/corpus.tar.9.gz")
  measure xz6 "$SLOW_RUNS" : : -- sh -c 'xz -6 -T1 -c "$1" > "$2"' sh "$TAR" "$WORK/corpus.tar.xz" &&
    PACKED[xz6]=$(stat -c %s "$WORK/corpus.tar.xz")
  gzip -6 -c "$TAR" > "$WORK/corpus.tar.gz" && PACKED[gzip6]=$(stat -c %s "$WORK/corpus.tar.gz")
}

# unar unpacks to /dev/shm; its output is counted and removed after each run.
UNAR_DIR="$SHM/unar"
clear_unar() { rm -rf "$UNAR_DIR"; }
check_unar() {
  local got
  got=$(find "$UNAR_DIR" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  rm -rf "$UNAR_DIR"
  [ "$got" -eq "$CORPUS_TOTAL" ] || { log "unar unpacked $got bytes, expected $CORPUS_TOTAL"; return 1; }
}

# measure_decoders: ours (rarcheck t), unar and node-unrar-js on the -m3 and
# -m5 archives, and gzip -dc on the tar.gz, all read from /dev/shm.
measure_decoders() {
  local level arc k
  for level in 3 5; do
    arc="$WORK/corpus-m$level.rar"
    if [ ! -f "$arc" ] || [ -n "${BAD[pack_m$level]:-}" ]; then
      for k in ours unar js; do BAD[${k}_m$level]="no archive"; done
      continue
    fi
    cp "$arc" "$SHM/corpus-m$level.rar"
    arc="$SHM/corpus-m$level.rar"
    for k in ours unar js; do BYTES[${k}_m$level]=$CORPUS_TOTAL; done
    measure "ours_m$level" "$RUNS" : : -- "$BIN/rarcheck" t "$arc"
    measure "unar_m$level" "$RUNS" clear_unar check_unar -- unar -q -o "$UNAR_DIR" -f "$arc"
    measure "js_m$level" "$RUNS" : : -- node "$BENCH_SOURCE/unrar_js_extract.js" "$NODE_MODULES" \
      "$arc" "$CORPUS_TOTAL"
  done
  cp "$WORK/corpus.tar.gz" "$SHM/corpus.tar.gz"
  BYTES[gunzip]=$TAR_SIZE
  measure gunzip "$RUNS" : : -- sh -c 'gzip -dc "$1" > /dev/null' sh "$SHM/corpus.tar.gz"
}
