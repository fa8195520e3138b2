#!/usr/bin/env bash
# Builds everything and starts the setup, build/QXTavrinSetup.exe, under Wine.
# With a display (DISPLAY set) the dialog opens there and the script waits
# until the setup ends. Without one, the dialog is shown on a private virtual
# screen, a screenshot is saved, and the script says where.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh build e2e
bash scripts/build.sh

setup=build/QXTavrinSetup.exe
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix-run}" WINEDEBUG="${WINEDEBUG:--all}"

if [ -n "${DISPLAY:-}" ]; then
  echo "run: starting $setup under Wine on $DISPLAY (prefix $WINEPREFIX)"
  wineboot -i >/dev/null 2>&1 || true
  wine "$setup"
  exit 0
fi

# No display: a private Xvfb (started by the end-to-end tests' helper), the
# dialog, a screenshot, then the setup is ended.
LOG_DIR=build/run-logs
mkdir -p "$LOG_DIR"
# shellcheck source=e2e/lib.sh
source e2e/lib.sh
XVFB_PID=""
trap 'wineserver -k >/dev/null 2>&1 || true; [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true' EXIT
start_screen 90 120 || { echo "run: cannot start Xvfb (log: $LOG_DIR/xvfb.log)" >&2; exit 1; }

# A new prefix is made (or brought up to date) before the setup starts.
wineboot -i >/dev/null 2>&1 || true
wine "$setup" >/dev/null 2>&1 &
shot=build/screenshots/run.png
mkdir -p build/screenshots
for _ in $(seq 120); do
  sleep 1
  # The dialog is up once a window with the setup's caption exists.
  if xwininfo -root -tree 2>/dev/null | grep -q 'Setup QX Tavrin'; then
    sleep 2
    import -window root "$shot"
    echo "run: no display; the setup's dialog was shown on a private Xvfb screen"
    echo "run: screenshot saved to $PWD/$shot"
    exit 0
  fi
done
echo "run: the setup's dialog did not appear within 120 s" >&2
exit 1
