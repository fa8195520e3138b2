# Report writing for bench/run.sh (sourced): the chart, the figures as
# Markdown tables, the targets and the failed measurements.
# Reads what the other parts set (T, WALL, RSS, NRUNS, BAD, BYTES, PACKED,
# SETUP_SIZE, PAYLOAD_*, REFERENCE_*, INSTALL_SIZE, WINE_NOTE, GROUP_FILES,
# GROUP_BYTES, CORPUS_TOTAL, CORPUS_FILES, TAR_SIZE) and SMALL, RUNS,
# DECODE_RUNS, WINE_RUNS, PAYLOAD, SETUP, STUB, OUT.
# shellcheck shell=bash disable=SC2034

# Figures for the tables; "failed" when the measurement failed.
fmt_s() { [ -n "${T[$1]:-}" ] && printf '%.3f' "${T[$1]}" || printf 'failed'; }
fmt_wall() { [ -n "${WALL[$1]:-}" ] && printf '%.3f' "${WALL[$1]}" || printf 'failed'; }
mbs() { # KEY: MB (10^6 bytes) of BYTES[KEY] per CPU second, unformatted
  [ -n "${T[$1]:-}" ] && awk -v b="${BYTES[$1]}" -v t="${T[$1]}" 'BEGIN {if (t > 0) printf "%.4f", b / 1e6 / t; else exit 1}'
}
fmt_mbs() { local v; v=$(mbs "$1") && printf '%.1f' "$v" || printf 'failed'; }
fmt_rss() { [ -n "${RSS[$1]:-}" ] && awk -v k="${RSS[$1]}" 'BEGIN {printf "%.1f", k / 1024}' || printf 'failed'; }
# ratio OURS PEER: our throughput (bytes per CPU second) over the peer's
# (empty when one failed)
ratio() {
  [ -n "${T[$1]:-}" ] && [ -n "${T[$2]:-}" ] &&
    awk -v a="${T[$1]}" -v b="${T[$2]}" -v x="${BYTES[$1]}" -v y="${BYTES[$2]}" \
      'BEGIN {if (a > 0 && b > 0) printf "%.4f", (x / a) / (y / b); else exit 1}'
}
fmt_ratio() { # OURS PEER: how many times faster ours is
  local r
  r=$(ratio "$1" "$2") && [ -n "$r" ] && printf '%.2f' "$r" || printf 'failed'
}
fmt_mib() { [ -n "${1:-}" ] && awk -v b="$1" 'BEGIN {printf "%.2f", b / 1048576}' || printf 'failed'; }
fmt_pct() { [ -n "${1:-}" ] && awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f%%", 100 * a / b}' || printf 'failed'; }
fmt_bytes() { [ -n "${1:-}" ] && printf '%s' "$1" || printf 'failed'; }

# verdict RATIO: pass when RATIO >= 1 (RATIO empty: not measured)
verdict() {
  if [ -z "$1" ]; then printf 'not measured'
  elif awk -v r="$1" 'BEGIN {exit !(r >= 1)}'; then printf 'pass'
  else printf 'miss'; fi
}

# speed_target TEXT OURS PEER FACTOR: pass when our throughput is at least
# FACTOR times the peer's.
speed_target() {
  local text="$1" ours="$2" peer="$3" factor="$4" r=""
  r=$(ratio "$ours" "$peer") && r=$(awk -v r="$r" -v f="$factor" 'BEGIN {printf "%.4f", r / f}')
  if [ -z "$r" ]; then
    printf -- '- **not measured**: %s (a measurement failed)\n' "$text"
  else
    printf -- '- **%s**: %s (%s x)\n' "$(verdict "$r")" "$text" "$(fmt_ratio "$ours" "$peer")"
  fi
}

# size_target TEXT OURS LIMIT: pass when OURS <= LIMIT bytes; the ratio is
# LIMIT / OURS.
size_target() {
  local text="$1" ours="${2:-}" limit="${3:-}" r=""
  [ -n "$ours" ] && [ -n "$limit" ] && r=$(awk -v a="$ours" -v b="$limit" 'BEGIN {printf "%.4f", b / a}')
  if [ -z "$r" ]; then
    printf -- '- **not measured**: %s\n' "$text"
  else
    printf -- '- **%s**: %s (%s vs %s bytes: %.3f x)\n' "$(verdict "$r")" "$text" "$ours" "$limit" "$r"
  fi
}

# rss_target LEVEL
rss_target() {
  local v
  if [ -z "${RSS[ours_m$1]:-}" ]; then
    printf -- '- **not measured**: peak RSS of `rarcheck t` on the -m%s archive under 8 MiB\n' "$1"
    return
  fi
  if [ "${RSS[ours_m$1]}" -lt 8192 ]; then v=pass; else v=miss; fi
  printf -- '- **%s**: peak RSS of `rarcheck t` on the -m%s archive under 8 MiB (%s MiB)\n' "$v" "$1" "$(fmt_rss "ours_m$1")"
}

mb() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }

# The chart's rows: label, decoder key, packed size key.
CHART_ROWS=(
  "ours -m1|ours_m1|m1" "ours -m2|ours_m2|m2" "ours -m3|ours_m3|m3" "ours -m4|ours_m4|m4" "ours -m5|ours_m5|m5"
  "libdeflate -6|ldgunzip6|ldeflate6" "libdeflate -12|ldgunzip12|ldeflate12"
  "gzip -6|gunzip6|gzip6" "gzip -9|gunzip9|gzip9" "xz -6|unxz6|xz6"
)

# write_chart PNG: decoding speed and packed size per level and peer, drawn
# by gnuplot from $OUT/chart.dat with $OUT/chart.gp. A bar that could not be
# measured is left out and its value reads "failed". Sets BAD[chart] when
# gnuplot fails.
write_chart() {
  local png="$1" row label dkey skey speed size color
  {
    printf '# label\tMB/s\tMB/s label\tMB/s label y\tMiB\tMiB label\tMiB label y\tcolour\n'
    for row in "${CHART_ROWS[@]}"; do
      IFS='|' read -r label dkey skey <<<"$row"
      color=0x8c8c8c
      [[ "$label" == ours* ]] && color=0x2f6fb0
      if speed=$(mbs "$dkey"); then
        printf '%s\t%s\t%.0f\t%s\t' "$label" "$speed" "$speed" "$speed"
      else
        printf '%s\tNaN\tfailed\t0\t' "$label"
      fi
      size=${PACKED[$skey]:-}
      if [ -n "$size" ]; then
        size=$(fmt_mib "$size")
        printf '%s\t%s\t%s\t%s\n' "$size" "$size" "$size" "$color"
      else
        printf 'NaN\tfailed\t0\t%s\n' "$color"
      fi
    done
  } > "$OUT/chart.dat"
  cat > "$OUT/chart.gp" <<GP
set terminal pngcairo size 1280,560 font "sans,10"
set output "$png"
set datafile separator "\t"
set datafile missing "NaN"
set style fill solid 0.85 border -1
set boxwidth 0.7
set xtics rotate by -30 nomirror
set grid ytics
set yrange [0:*]
set offsets 0, 0, graph 0.08, 0
set multiplot layout 1,2 title "Corpus of $CORPUS_TOTAL bytes: ours decodes and packs its files, the peers its tar ($TAR_SIZE bytes)"
set title "Decoding: MB of output per CPU second (median; higher is better)"
plot "$OUT/chart.dat" using 0:2:8:xtic(1) with boxes lc rgb variable notitle, \
  "" using 0:4:3 with labels offset 0,0.8 notitle
set title "Packed size in MiB (lower is better)"
plot "$OUT/chart.dat" using 0:5:8:xtic(1) with boxes lc rgb variable notitle, \
  "" using 0:7:6 with labels offset 0,0.8 notitle
unset multiplot
GP
  if ! gnuplot "$OUT/chart.gp" > "$WORK/gnuplot.log" 2>&1 || [ ! -s "$png" ]; then
    BAD[chart]="gnuplot failed: $(tail -n 2 "$WORK/gnuplot.log" | tr '\n' ' ' | cut -c1-160)"
    log "chart: ${BAD[chart]}"
    rm -f "$png"
    return 1
  fi
  log "chart: $png"
}

# write_report FILE: the whole report; sets FAILURES to 1 when a measurement
# failed.
write_report() {
  local level g what kind v k row key label
  FAILURES=0
  for k in "${!BAD[@]}"; do FAILURES=1; done
  {
    echo "# Benchmark: decoder, packer and setup against peer tools"
    echo
    echo "| | |"
    echo "|---|---|"
    echo "| date | $(date -u '+%Y-%m-%d %H:%M UTC') |"
    echo "| cores (nproc) | $(nproc) |"
    echo "| CPU | $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1) |"
    echo "| load average at the end | $(cut -d' ' -f1-3 /proc/loadavg) |"
    echo "| mode | $([ "$SMALL" -eq 1 ] && echo "--small" || echo full): decoders $DECODE_RUNS run(s), fast packers $RUNS, slow packers (-m4, -m5, gzip -9, libdeflate -12, xz -6) $SLOW_RUNS; $WINE_RUNS per install |"
    echo "| corpus | $CORPUS_TOTAL bytes ($(mb "$CORPUS_TOTAL") MiB) in $CORPUS_FILES files; tar $TAR_SIZE bytes |"
    for g in text bin packed product; do
      case $g in
        text) what="licence texts, man pages (uncompressed), documentation" ;;
        bin) what="ELF programs and libraries from /usr/bin and /usr/lib" ;;
        packed) what=".gz files of /usr/share/doc as they are, .png/.jpg of /usr/share" ;;
        product) what="the sample product, build/payload" ;;
      esac
      echo "| corpus/$g | ${GROUP_FILES[$g]:-0} files, ${GROUP_BYTES[$g]:-0} bytes ($(mb "${GROUP_BYTES[$g]:-0}") MiB): $what |"
    done
    echo "| sample product | $PAYLOAD_BYTES bytes in $(find "$PAYLOAD" -type f | wc -l) files; tar $PAYLOAD_TAR_SIZE bytes |"
    echo
    echo "Speeds are per CPU second: user + system time of the tool and everything it waited for, to the microsecond"
    echo "(\`bench/cputime.py\`), the median of the runs; wall-clock medians are shown beside them. MB/s is 10^6 bytes"
    echo "of output per CPU second for the decoders (the corpus's files for ours, unar and node-unrar-js; the tar for the"
    echo "stream decoders) and of input for the packers. Archives and streams are read from /dev/shm. Peak RSS is the"
    echo "highest of the runs (\`/usr/bin/time -f %M\`). A ratio compares bytes per CPU second; above 1 ours is faster."
    echo
    if [ -f "$OUT/chart.png" ]; then
      echo "![Decoding speed and packed size per level and peer](chart.png)"
      echo
      echo "Chart: [chart.png](chart.png) (data: chart.dat, script: chart.gp)."
    else
      echo "Chart: failed (see the failed measurements)."
    fi
    echo
    echo "## Targets"
    echo
    for level in 1 2 3 4 5; do
      speed_target "decoding -m$level at least as fast as libdeflate-gunzip of a libdeflate-gzip -6 stream" \
        "ours_m$level" ldgunzip6 1
    done
    for level in 1 2 3 4 5; do rss_target "$level"; done
    speed_target "packing the sample product at -m5 (\`rarpack sfx\`) at least as fast as \`xz -6 -T1\` of its tar" \
      setup_m5 payload_xz6 1
    speed_target "packing the corpus at -m5 at least as fast as \`xz -6 -T1\` of its tar" pack_m5 xz6 1
    echo "- -m5 packs the sample product to $(fmt_pct "${SETUP_SIZE[m5]:-}" "$PAYLOAD_BYTES") (the setup, stub included; xz -6: $(fmt_pct "${PAYLOAD_XZ_SIZE:-}" "$PAYLOAD_BYTES")) and the corpus to $(fmt_pct "${PACKED[m5]:-}" "$CORPUS_TOTAL") (xz -6: $(fmt_pct "${PACKED[xz6]:-}" "$CORPUS_TOTAL"))"
    if [ -n "$REFERENCE_NOTE" ]; then
      echo "- **not measured**: the four reference members at -m5 ($REFERENCE_NOTE)"
    else
      size_target "the four reference members at -m5, each alone, at most ${REFERENCE_GOAL:-?} bytes in total (the original archiver: ${REFERENCE_ORIGINAL:-?})" \
        "$REFERENCE_TOTAL" "$REFERENCE_GOAL"
    fi
    size_target "the release setup (build/QXTavrinSetup.exe) no larger than the NSIS solid-LZMA installer of the same product" \
      "${INSTALL_SIZE[ours]:-}" "${INSTALL_SIZE[nsis_lzma]:-}"
    speed_target "decoding -m3 at least 3x as fast as unar" ours_m3 unar_m3 3
    speed_target "decoding -m3 at least 1.5x as fast as node-unrar-js" ours_m3 js_m3 1.5
    speed_target "decoding -m3 at least as fast as gzip -dc (-6 stream)" ours_m3 gunzip6 1
    echo
    echo "## Decoding"
    echo
    echo "| decoder | input | runs | CPU (s) | wall (s) | MB/s per CPU s | peak RSS (MiB) | ours -m3 vs it | ours -m5 vs it |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
    for level in 1 2 3 4 5; do
      echo "| \`rarcheck t\` (ours, checksums verified) | -m$level archive | ${NRUNS[ours_m$level]:-} | $(fmt_s ours_m$level) | $(fmt_wall ours_m$level) | $(fmt_mbs ours_m$level) | $(fmt_rss ours_m$level) | $(fmt_ratio ours_m3 ours_m$level) | $(fmt_ratio ours_m5 ours_m$level) |"
    done
    for level in 3 5; do
      echo "| \`unar -q -o DIR -f\` to /dev/shm | -m$level archive | ${NRUNS[unar_m$level]:-} | $(fmt_s unar_m$level) | $(fmt_wall unar_m$level) | $(fmt_mbs unar_m$level) | $(fmt_rss unar_m$level) | $(fmt_ratio ours_m3 unar_m$level) | $(fmt_ratio ours_m5 unar_m$level) |"
      echo "| node-unrar-js in memory | -m$level archive | ${NRUNS[js_m$level]:-} | $(fmt_s js_m$level) | $(fmt_wall js_m$level) | $(fmt_mbs js_m$level) | $(fmt_rss js_m$level) | $(fmt_ratio ours_m3 js_m$level) | $(fmt_ratio ours_m5 js_m$level) |"
    done
    for row in "ldgunzip6|\`libdeflate-gunzip -c\` to /dev/null|tar, libdeflate-gzip -6" \
      "ldgunzip12|\`libdeflate-gunzip -c\` to /dev/null|tar, libdeflate-gzip -12" \
      "gunzip6|\`gzip -dc\` to /dev/null|tar, gzip -6" "gunzip9|\`gzip -dc\` to /dev/null|tar, gzip -9" \
      "unxz6|\`xz -dc\` to /dev/null|tar, xz -6"; do
      IFS='|' read -r key label what <<<"$row"
      echo "| $label | $what | ${NRUNS[$key]:-} | $(fmt_s "$key") | $(fmt_wall "$key") | $(fmt_mbs "$key") | $(fmt_rss "$key") | $(fmt_ratio ours_m3 "$key") | $(fmt_ratio ours_m5 "$key") |"
    done
    echo
    echo "## Packing the corpus"
    echo
    echo "| packer | runs | CPU (s) | wall (s) | MB/s of input per CPU s | packed (bytes) | packed (MiB) | of the corpus |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|"
    for level in 1 2 3 4 5; do
      echo "| \`rarpack a -m$level\` (solid, verified) | ${NRUNS[pack_m$level]:-} | $(fmt_s pack_m$level) | $(fmt_wall pack_m$level) | $(fmt_mbs pack_m$level) | $(fmt_bytes "${PACKED[m$level]:-}") | $(fmt_mib "${PACKED[m$level]:-}") | $(fmt_pct "${PACKED[m$level]:-}" "$CORPUS_TOTAL") |"
    done
    for row in "gzip6|\`gzip -6\` of the tar" "gzip9|\`gzip -9\` of the tar" \
      "ldeflate6|\`libdeflate-gzip -6\` of the tar" "ldeflate12|\`libdeflate-gzip -12\` of the tar" \
      "xz6|\`xz -6 -T1\` of the tar"; do
      IFS='|' read -r key label <<<"$row"
      echo "| $label | ${NRUNS[$key]:-} | $(fmt_s "$key") | $(fmt_wall "$key") | $(fmt_mbs "$key") | $(fmt_bytes "${PACKED[$key]:-}") | $(fmt_mib "${PACKED[$key]:-}") | $(fmt_pct "${PACKED[$key]:-}" "$CORPUS_TOTAL") |"
    done
    echo
    echo "Ours packs the corpus's $CORPUS_TOTAL bytes of files, the stream packers its tar ($TAR_SIZE bytes: the same files with their headers); every share is of the files' $CORPUS_TOTAL bytes, and MB/s counts each packer's own input."
    echo
    echo "## The setup at every level"
    echo
    echo "The stub ($(stat -c %s "$STUB" 2>/dev/null || echo failed) bytes, $STUB) with the sample product packed behind it by \`rarpack sfx -mN --time-zone Europe/Berlin\`, as scripts/make_setup.sh packs the release setup (at -m5); beside it the release setup and the NSIS installers of the same product (\`makensis\`, \`SetCompressor /SOLID\`), and xz -6 of the product's tar."
    echo
    echo "| setup | runs | CPU (s) | wall (s) | MB/s of input per CPU s | size (bytes) | of the product |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    for level in 1 2 3 4 5; do
      echo "| \`rarpack sfx -m$level\` (verified) | ${NRUNS[setup_m$level]:-} | $(fmt_s setup_m$level) | $(fmt_wall setup_m$level) | $(fmt_mbs setup_m$level) | $(fmt_bytes "${SETUP_SIZE[m$level]:-}") | $(fmt_pct "${SETUP_SIZE[m$level]:-}" "$PAYLOAD_BYTES") |"
    done
    echo "| build/QXTavrinSetup.exe (the release setup, as built) | | | | | $(fmt_bytes "${INSTALL_SIZE[ours]:-}") | $(fmt_pct "${INSTALL_SIZE[ours]:-}" "$PAYLOAD_BYTES") |"
    for kind in lzma zlib; do
      echo "| NSIS \`SetCompressor /SOLID $kind\` | | | | | $(fmt_bytes "${INSTALL_SIZE[nsis_$kind]:-}") | $(fmt_pct "${INSTALL_SIZE[nsis_$kind]:-}" "$PAYLOAD_BYTES") |"
    done
    echo "| \`xz -6 -T1\` of the product's tar (no installer) | ${NRUNS[payload_xz6]:-} | $(fmt_s payload_xz6) | $(fmt_wall payload_xz6) | $(fmt_mbs payload_xz6) | $(fmt_bytes "${PAYLOAD_XZ_SIZE:-}") | $(fmt_pct "${PAYLOAD_XZ_SIZE:-}" "$PAYLOAD_BYTES") |"
    if [ -n "${SETUP_SIZE[m5]:-}" ] && [ -n "${INSTALL_SIZE[ours]:-}" ] && [ "${SETUP_SIZE[m5]}" != "${INSTALL_SIZE[ours]}" ]; then
      echo
      echo "The release setup differs in size from the -m5 setup packed here: it was built by another rarpack, stub or product; run scripts/make_setup.sh again."
    fi
    echo
    echo "## The four reference members at -m5"
    echo
    if [ -n "${BAD[reference]:-}" ]; then
      echo "Failed: ${BAD[reference]}."
      echo
    elif [ -n "$REFERENCE_NOTE" ]; then
      echo "Not measured: $REFERENCE_NOTE"
      echo
    fi
    if [ -f "$OUT/reference.txt" ]; then
      echo "bench/pack_reference.sh (each member packed alone, not solid; seconds are wall-clock):"
      echo
      echo '```'
      cat "$OUT/reference.txt"
      echo '```'
    fi
    echo
    echo "## Installing the sample product under Wine"
    echo
    echo "Product: $(find "$PAYLOAD" -type f | wc -l) files, $PAYLOAD_BYTES bytes. Each run in a fresh prefix; every installed file byte-compared with build/payload. These times are wall-clock times."
    echo
    if [ -n "$WINE_NOTE" ]; then
      echo "Not measured: $WINE_NOTE."
    else
      echo "| installer | runs | file size (bytes) | OK to success message (s) | whole process (s) |"
      echo "|---|---:|---:|---:|---:|"
      echo "| build/QXTavrinSetup.exe (ours; dialog driven by the e2e driver) | $WINE_RUNS | ${INSTALL_SIZE[ours]:-failed} | $(fmt_s ours_ok) | $(fmt_s ours) |"
      for kind in lzma zlib; do
        echo "| NSIS \`SetCompressor /SOLID $kind\`, \`/S\` | $WINE_RUNS | ${INSTALL_SIZE[nsis_$kind]:-failed} | (silent) | $(fmt_s nsis_$kind) |"
      done
      echo
      echo "Our whole-process time runs from starting the setup to its exit, and includes the driver's steps (waiting for the dialog, typing the folder, a 0.5 s pause that lets the waiting driver start, pressing OK, answering the message; one driver command costs $(fmt_s driver_cmd) s here). OK to message is timed from starting the driver command that presses OK until a driver that was already waiting returns the message, so it includes one driver start. NSIS is timed from \`wine INSTALLER /S\` to its exit."
    fi
    if [ "$FAILURES" -eq 1 ]; then
      echo
      echo "## Failed measurements"
      echo
      for k in $(printf '%s\n' "${!BAD[@]}" | LC_ALL=C sort); do echo "- $k: ${BAD[$k]}"; done
    fi
  } > "$1"
}
