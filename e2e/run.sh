#!/usr/bin/env bash
# End-to-end runs of the real setup under Wine on a virtual X screen: every
# scenario in e2e/scenarios/ (in name order) gets a fresh Wine prefix, drives
# the setup through e2e's driver.exe and checks the result. One line per
# check, then "e2e: N passed, M failed"; the exit status is 1 on any failure.
#
# Wine run as root ignores Windows' read-only attribute and file permissions,
# so the scenarios never run as root: started as root, the script installs
# what it needs, creates the ordinary user TAVRIN_E2E_USER (default
# tavrin-e2e) when missing, copies its inputs where that user can read them
# and runs itself again as that user. Started by an ordinary user, it runs
# as that user.
#
# usage: e2e/run.sh [SCENARIO_NAME...]     (e.g. e2e/run.sh first_install)
# Inputs (defaults under build/): TAVRIN_SETUP (the packed setup, made by
# scripts/make_setup.sh), TAVRIN_PAYLOAD (the packed tree), TAVRIN_DRIVER
# (driver.exe of the Win32 build), TAVRIN_STUB (the bare setup.exe),
# TAVRIN_RARPACK (the native packer), TAVRIN_RARCHECK (the native tester),
# TAVRIN_E2E_DIR (work folder: prefixes
# and logs), TAVRIN_SCREENSHOTS.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
E2E_SOURCE="$ROOT/e2e"

SETUP="${TAVRIN_SETUP:-$ROOT/build/QXTavrinSetup.exe}"
PAYLOAD="${TAVRIN_PAYLOAD:-$ROOT/build/payload}"
DRIVER="${TAVRIN_DRIVER:-$ROOT/build/win32/bin/driver.exe}"
STUB="${TAVRIN_STUB:-$ROOT/build/win32/bin/setup.exe}"
RARPACK="${TAVRIN_RARPACK:-$ROOT/build/native/bin/rarpack}"
RARCHECK="${TAVRIN_RARCHECK:-$ROOT/build/native/bin/rarcheck}"
E2E_DIR="${TAVRIN_E2E_DIR:-$ROOT/build/e2e}"
SHOT_DIR="${TAVRIN_SCREENSHOTS:-$ROOT/build/screenshots}"
LOG_DIR="$E2E_DIR/logs"
E2E_USER="${TAVRIN_E2E_USER:-tavrin-e2e}"

# --- packages ----------------------------------------------------------------
# Wine, Xvfb, the X tools, ImageMagick and the de_DE.UTF-8 locale come from
# scripts/bootstrap.sh (group e2e). The run this script hands to the test user
# is started from a copy without scripts/: it only checks that they are there.
if [ -f "$ROOT/scripts/bootstrap.sh" ]; then
  bash "$ROOT/scripts/bootstrap.sh" e2e || { echo "e2e: bootstrap failed"; echo "e2e: 0 passed, 1 failed"; exit 1; }
else
  for tool in wine wineserver wineboot Xvfb xdpyinfo import openssl osslsigncode; do
    command -v "$tool" >/dev/null ||
      { echo "e2e: $tool is missing (run: bash scripts/bootstrap.sh e2e)"; echo "e2e: 0 passed, 1 failed"; exit 1; }
  done
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' ||
    { echo "e2e: the locale de_DE.UTF-8 is missing (run: bash scripts/bootstrap.sh e2e)"; echo "e2e: 0 passed, 1 failed"; exit 1; }
fi

# --- inputs --------------------------------------------------------------------
stop() { echo "e2e: $1"; echo "e2e: 0 passed, 1 failed"; exit 1; }

for f in "$SETUP" "$DRIVER" "$STUB" "$RARPACK" "$RARCHECK"; do
  [ -f "$f" ] || stop "missing $f (build with scripts/build.sh, then scripts/make_setup.sh)"
done
[ -d "$PAYLOAD" ] || stop "missing $PAYLOAD (scripts/make_setup.sh assembles it)"

# --- root hands the run to an ordinary user ---------------------------------------

# as_user COMMAND...: COMMAND as the test user, with only that user's own
# environment.
as_user() {
  runuser -u "$E2E_USER" -- env -i HOME="$E2E_HOME" USER="$E2E_USER" LOGNAME="$E2E_USER" \
    SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"
}

# user_can_write DIR: the test user can reach DIR through all its parents and
# create files in it.
user_can_write() { as_user test -d "$1" -a -w "$1" -a -x "$1"; }

# Creates the test user when missing, prepares a work folder that user owns,
# copies the inputs into it (readable whatever the clone's folders allow),
# runs this script as the user and returns its status. The work folder is
# TAVRIN_E2E_DIR when the user can reach it; else (a clone in a mode-700
# folder such as /root) a folder in the user's home, whose logs and
# screenshots are copied to TAVRIN_E2E_DIR and TAVRIN_SCREENSHOTS afterwards.
run_as_test_user() {
  [ "$E2E_USER" != root ] || stop "TAVRIN_E2E_USER must name an ordinary user"
  if ! id -u "$E2E_USER" >/dev/null 2>&1; then
    echo "e2e: creating the user $E2E_USER"
    local group=(--user-group)
    getent group "$E2E_USER" >/dev/null && group=(--gid "$E2E_USER")
    useradd --create-home "${group[@]}" --shell /bin/bash "$E2E_USER" || stop "cannot create the user $E2E_USER"
  fi
  [ "$(id -u "$E2E_USER")" -ne 0 ] || stop "the user $E2E_USER has root's id"
  E2E_HOME="$(getent passwd "$E2E_USER" | cut -d: -f6)"
  if [ ! -d "$E2E_HOME" ]; then
    mkdir -p "$E2E_HOME" && chown "$E2E_USER:" "$E2E_HOME" && chmod 700 "$E2E_HOME"
  fi
  # The user starts its own X server; its socket folder is normally made by
  # root at boot.
  [ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }

  # Prefixes of an earlier run (made by root or by the user) go; the rest of
  # the work folder is handed to the user.
  E2E_DIR="$(realpath -m -- "$E2E_DIR")"
  SHOT_DIR="$(realpath -m -- "$SHOT_DIR")"
  local work="$E2E_DIR" shots="$SHOT_DIR" copy_back=0
  rm -rf "$E2E_DIR"/prefix-* "$E2E_DIR/input"
  mkdir -p "$E2E_DIR/logs" "$SHOT_DIR"
  chown -R "$E2E_USER:" "$E2E_DIR" "$SHOT_DIR"
  if ! user_can_write "$E2E_DIR" || ! user_can_write "$SHOT_DIR"; then
    work="$E2E_HOME/e2e-work"
    shots="$work/screenshots"
    copy_back=1
    rm -rf "$work"
    as_user mkdir -p "$work/logs" "$shots"
    echo "e2e: $E2E_USER cannot reach $E2E_DIR; working in $work"
  fi

  # Inputs stay root's: the user reads them but cannot change them.
  # The payload keeps its times and its read-only file: the scenarios expect
  # both in the installed copies.
  local input="$work/input"
  if ! { mkdir -p "$input/bin" &&
          cp -R "$E2E_SOURCE" "$input/e2e" &&
          cp "$SETUP" "$input/bin/QXTavrinSetup.exe" &&
          cp "$DRIVER" "$input/bin/driver.exe" &&
          cp "$STUB" "$input/bin/setup.exe" &&
          cp "$RARPACK" "$input/bin/rarpack" &&
          cp "$RARCHECK" "$input/bin/rarcheck" &&
          cp -R --preserve=mode,timestamps "$PAYLOAD" "$input/payload" &&
          chmod -R a+rX "$input" &&
          chmod a+x "$input/bin/rarpack" "$input/bin/rarcheck"; }; then
    stop "cannot copy the inputs to $input"
  fi
  as_user test -r "$input/e2e/run.sh" -a -x "$input/bin/rarpack" -a -r "$input/payload" ||
    stop "$E2E_USER cannot read the inputs in $input"

  echo "e2e: running the scenarios as $E2E_USER (uid $(id -u "$E2E_USER")), HOME $E2E_HOME, work folder $work"
  local status=0
  (cd "$work" && as_user TAVRIN_SETUP="$input/bin/QXTavrinSetup.exe" TAVRIN_DRIVER="$input/bin/driver.exe" \
      TAVRIN_STUB="$input/bin/setup.exe" TAVRIN_RARPACK="$input/bin/rarpack" TAVRIN_RARCHECK="$input/bin/rarcheck" \
      TAVRIN_PAYLOAD="$input/payload" TAVRIN_E2E_DIR="$work" TAVRIN_SCREENSHOTS="$shots" \
      bash "$input/e2e/run.sh" "$@") || status=$?

  if [ $copy_back -eq 1 ]; then
    rm -rf "$E2E_DIR/logs"
    cp -R "$work/logs" "$E2E_DIR/logs"
    cp -R "$shots/." "$SHOT_DIR/"
    echo "e2e: logs copied to $E2E_DIR/logs, screenshots to $SHOT_DIR"
  fi
  return $status
}

if [ "$(id -u)" -eq 0 ]; then
  run_as_test_user "$@"
  exit $?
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
