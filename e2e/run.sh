#!/usr/bin/env bash
# End-to-end runs of the real setup under Wine on a virtual X screen: every
# scenario in e2e/scenarios/ (in name order) gets a fresh Wine prefix, drives
# the setup through e2e's driver.exe and checks the result. One line per
# check, then "e2e: N passed, M failed"; the exit status is 1 on any failure.
#
# usage: e2e/run.sh [SCENARIO_NAME...]     (e.g. e2e/run.sh first_install)
# Inputs (defaults under build/): TAVRIN_SETUP (the packed setup, made by
# scripts/make_setup.sh), TAVRIN_PAYLOAD (the packed tree), TAVRIN_DRIVER
# (driver.exe of the Win32 build), TAVRIN_E2E_DIR (work folder).
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
E2E_SOURCE="$ROOT/e2e"

SETUP="${TAVRIN_SETUP:-$ROOT/build/QXTavrinSetup.exe}"
PAYLOAD="${TAVRIN_PAYLOAD:-$ROOT/build/payload}"
DRIVER="${TAVRIN_DRIVER:-$ROOT/build/win32/bin/driver.exe}"
E2E_DIR="${TAVRIN_E2E_DIR:-$ROOT/build/e2e}"
SHOT_DIR="${TAVRIN_SCREENSHOTS:-$ROOT/build/screenshots}"
LOG_DIR="$E2E_DIR/logs"

# --- packages ----------------------------------------------------------------
# The tools this script uses beyond the build's own packages; installed only
# when missing.
need_packages() {
  local missing=() p sudo=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "e2e: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null ||
    { DEBIAN_FRONTEND=noninteractive $sudo apt-get update -q >/dev/null &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null; }
}
need_packages imagemagick locales xauth xvfb x11-utils

# The German scenario runs Wine under this locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "e2e: generating the locale de_DE.UTF-8"
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "e2e: cannot generate de_DE.UTF-8"
fi

# --- inputs --------------------------------------------------------------------
for f in "$SETUP" "$DRIVER"; do
  if [ ! -f "$f" ]; then
    echo "e2e: missing $f (build with scripts/build.sh, then scripts/make_setup.sh)"
    echo "e2e: 0 passed, 1 failed"
    exit 1
  fi
done
if [ ! -d "$PAYLOAD" ]; then
  echo "e2e: missing $PAYLOAD (scripts/make_setup.sh assembles it)"
  echo "e2e: 0 passed, 1 failed"
  exit 1
fi

mkdir -p "$E2E_DIR" "$LOG_DIR"
rm -f "$LOG_DIR"/*.log "$LOG_DIR"/*.out
# shellcheck source=e2e/lib.sh
source "$E2E_SOURCE/lib.sh"
wine_env

# --- a virtual screen ------------------------------------------------------------
XVFB_PID=""
cleanup() {
  end_prefix
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
start_screen 71 99 || { echo "e2e: cannot start Xvfb"; echo "e2e: 0 passed, 1 failed"; exit 1; }

echo "e2e: setup $SETUP ($(stat -c %s "$SETUP") bytes), display $DISPLAY"
SCENARIO=prefix
started=$(date +%s)
make_base_prefix
[ -f "$E2E_DIR/prefix-base/.e2e-ready" ] || fail "the base Wine prefix cannot be created"
echo "e2e: base prefix ready after $(( $(date +%s) - started )) s"

# --- scenarios ----------------------------------------------------------------------
for script in "$E2E_SOURCE"/scenarios/*.sh; do
  # shellcheck source=/dev/null
  source "$script"
done
wanted=("$@")
[ "${#wanted[@]}" -gt 0 ] || wanted=("${SCENARIOS[@]}")
for name in "${wanted[@]}"; do
  SCENARIO="$name"
  t0=$(date +%s)
  echo "== $name"
  "scenario_$name"
  end_prefix
  echo "== $name took $(( $(date +%s) - t0 )) s"
done

echo "e2e: $PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
