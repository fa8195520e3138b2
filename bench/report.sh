# Report writing for bench/run.sh (sourced): the figures as Markdown tables,
# the targets and the failed measurements.
# Reads what the other parts set (T, RSS, NRUNS, BAD, BYTES, PACKED,
# INSTALL_SIZE, WINE_NOTE, GROUP_FILES, GROUP_BYTES, CORPUS_TOTAL,
# CORPUS_FILES, TAR_SIZE) and SMALL, RUNS, WINE_RUNS, PAYLOAD.
# shellcheck shell=bash disable=SC2034

# Figures for the table; "failed" when the measurement failed.
fmt_s() { [ -n "${T[$1]:-}" ] && printf '%.3f' "${T[$1]}" || printf 'failed'; }
fmt_mbs() { # KEY BYTES: MB/s (10^6 bytes) of BYTES
  [ -n "${T[$1]:-}" ] && awk -v b="$2" -v t="${T[$1]}" 'BEGIN {printf "%.1f", b / 1e6 / t}' || printf 'failed'
}
fmt_rss() { [ -n "${RSS[$1]:-}" ] && awk -v k="${RSS[$1]}" 'BEGIN {printf "%.1f", k / 1024}' || printf 'failed'; }
# ratio OURS PEER: our throughput over the peer's (empty when one failed)
ratio() {
  [ -n "${T[$1]:-}" ] && [ -n "${T[$2]:-}" ] &&
    awk -v a="${T[$1]}" -v b="${T[$2]}" -v x="${BYTES[$1]}" -v y="${BYTES[$2]}" \
      'BEGIN {printf "%.4f", (x / a) / (y / b)}'
}
fmt_ratio() { # OURS PEER: how many times faster ours is
  local r
  r=$(ratio "$1" "$2") && [ -n "$r" ] && printf '%.2f' "$r" || printf 'failed'
}
fmt_size() { [ -n "${1:-}" ] && awk -v b="$1" 'BEGIN {printf "%.2f", b / 1048576}' || printf 'failed'; }
fmt_pct() { [ -n "${1:-}" ] && awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f%%", 100 * a / b}' || printf 'failed'; }

# target_line TEXT OURS PEER FACTOR: pass when PEER's time / OURS's time >= FACTOR.
target_line() {
  local text="$1" ours="$2" peer="$3" factor="$4"
  if [ -z "${T[$ours]:-}" ] || [ -z "${T[$peer]:-}" ]; then
    printf -- '- **not measured**: %s (a measurement failed)\n' "$text"
  elif awk -v r="$(ratio "$ours" "$peer")" -v f="$factor" 'BEGIN {exit !(r >= f)}'; then
    printf -- '- **pass**: %s (%s x)\n' "$text" "$(fmt_ratio "$ours" "$peer")"
  else
    printf -- '- **miss**: %s (%s x)\n' "$text" "$(fmt_ratio "$ours" "$peer")"
  fi
}

mb() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }

# write_report FILE: the whole report; sets FAILURES to 1 when a measurement
# failed.
write_report() {
  local level g what kind v k payload_bytes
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
    echo "| mode | $([ "$SMALL" -eq 1 ] && echo "--small" || echo full), $RUNS run(s) per figure (median), $WINE_RUNS per install |"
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
    echo
    echo "Times are wall-clock medians; MB/s is 10^6 bytes of unpacked data ($CORPUS_TOTAL bytes) per second."
    echo "Archives and streams are read from /dev/shm. Peak RSS is the highest of the runs (\`/usr/bin/time -f %M\`)."
    echo
    echo "## Decoding"
    echo
    echo "| decoder | input | runs | time (s) | MB/s | peak RSS (MiB) | ours is N x faster |"
    echo "|---|---|---:|---:|---:|---:|---:|"
    for level in 3 5; do
      echo "| \`rarcheck t\` (ours, checksums verified) | -m$level archive | ${NRUNS[ours_m$level]:-} | $(fmt_s ours_m$level) | $(fmt_mbs ours_m$level "$CORPUS_TOTAL") | $(fmt_rss ours_m$level) | 1.00 |"
      echo "| \`unar -q -o DIR -f\` to /dev/shm | -m$level archive | ${NRUNS[unar_m$level]:-} | $(fmt_s unar_m$level) | $(fmt_mbs unar_m$level "$CORPUS_TOTAL") | $(fmt_rss unar_m$level) | $(fmt_ratio ours_m$level unar_m$level) |"
      echo "| node-unrar-js in memory | -m$level archive | ${NRUNS[js_m$level]:-} | $(fmt_s js_m$level) | $(fmt_mbs js_m$level "$CORPUS_TOTAL") | $(fmt_rss js_m$level) | $(fmt_ratio ours_m$level js_m$level) |"
      echo "| \`gzip -dc\` to /dev/null | tar.gz (-6) | ${NRUNS[gunzip]:-} | $(fmt_s gunzip) | $(fmt_mbs gunzip "$TAR_SIZE") | $(fmt_rss gunzip) | $(fmt_ratio ours_m$level gunzip) |"
    done
    echo
    echo "gzip's MB/s counts the tar it unpacks ($TAR_SIZE bytes); the ratios compare MB/s."
    echo
    echo "## Packing"
    echo
    echo "| packer | runs | time (s) | MB/s of input | packed (MiB) | of the corpus |"
    echo "|---|---:|---:|---:|---:|---:|"
    for level in 1 2 3 4 5; do
      echo "| \`rarpack a -m$level\` (solid) | ${NRUNS[pack_m$level]:-} | $(fmt_s pack_m$level) | $(fmt_mbs pack_m$level "$CORPUS_TOTAL") | $(fmt_size "${PACKED[m$level]:-}") | $(fmt_pct "${PACKED[m$level]:-}" "$CORPUS_TOTAL") |"
    done
    echo "| \`gzip -9\` of the tar | ${NRUNS[gzip9]:-} | $(fmt_s gzip9) | $(fmt_mbs gzip9 "$TAR_SIZE") | $(fmt_size "${PACKED[gzip9]:-}") | $(fmt_pct "${PACKED[gzip9]:-}" "$CORPUS_TOTAL") |"
    echo "| \`xz -6\` of the tar (one thread) | ${NRUNS[xz6]:-} | $(fmt_s xz6) | $(fmt_mbs xz6 "$TAR_SIZE") | $(fmt_size "${PACKED[xz6]:-}") | $(fmt_pct "${PACKED[xz6]:-}" "$CORPUS_TOTAL") |"
    echo "| \`gzip -6\` of the tar (decoded above) | | not timed | | $(fmt_size "${PACKED[gzip6]:-}") | $(fmt_pct "${PACKED[gzip6]:-}" "$CORPUS_TOTAL") |"
    echo
    echo "## Installing the sample product under Wine"
    echo
    payload_bytes=$(find "$PAYLOAD" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
    echo "Product: $(find "$PAYLOAD" -type f | wc -l) files, $payload_bytes bytes. Each run in a fresh prefix; every installed file byte-compared with build/payload."
    echo
    if [ -n "$WINE_NOTE" ]; then
      echo "Not measured: $WINE_NOTE."
    else
      echo "| installer | runs | file size (bytes) | OK to success message (s) | whole process (s) |"
      echo "|---|---:|---:|---:|---:|"
      echo "| build/QXTavrinSetup.exe (ours; dialog driven by the e2e driver) | $WINE_RUNS | ${INSTALL_SIZE[ours]} | $(fmt_s ours_ok) | $(fmt_s ours) |"
      for kind in lzma zlib; do
        echo "| NSIS \`SetCompressor /SOLID $kind\`, \`/S\` | $WINE_RUNS | ${INSTALL_SIZE[nsis_$kind]:-failed} | (silent) | $(fmt_s nsis_$kind) |"
      done
      echo
      echo "Our whole-process time runs from starting the setup to its exit, and includes the driver's steps (waiting for the dialog, typing the folder, a 0.5 s pause that lets the waiting driver start, pressing OK, answering the message; one driver command costs $(fmt_s driver_cmd) s here). OK to message is timed from starting the driver command that presses OK until a driver that was already waiting returns the message, so it includes one driver start. NSIS is timed from \`wine INSTALLER /S\` to its exit."
    fi
    echo
    echo "## Targets"
    echo
    target_line "decoding -m3 at least 3x as fast as unar" ours_m3 unar_m3 3
    target_line "decoding -m3 at least 1.5x as fast as node-unrar-js" ours_m3 js_m3 1.5
    target_line "decoding -m3 at least as fast as gzip -dc" ours_m3 gunzip 1
    if [ -n "${RSS[ours_m3]:-}" ]; then
      if [ "${RSS[ours_m3]}" -lt 8192 ]; then v=pass; else v=miss; fi
      echo "- **$v**: peak RSS of \`rarcheck t\` on the -m3 archive under 8 MiB ($(fmt_rss ours_m3) MiB)"
      if [ -n "${RSS[ours_m5]:-}" ]; then
        if [ "${RSS[ours_m5]}" -lt 8192 ]; then v=pass; else v=miss; fi
        echo "- **$v**: peak RSS of \`rarcheck t\` on the -m5 archive under 8 MiB ($(fmt_rss ours_m5) MiB)"
      fi
    else
      echo "- **not measured**: peak RSS of \`rarcheck t\` under 8 MiB"
    fi
    if [ "$FAILURES" -eq 1 ]; then
      echo
      echo "## Failed measurements"
      echo
      for k in $(printf '%s\n' "${!BAD[@]}" | LC_ALL=C sort); do echo "- $k: ${BAD[$k]}"; done
    fi
  } > "$1"
}
