#!/usr/bin/env bash
# Prepares the Wine prefix of the setup's tests (WINEPREFIX): Wine's null
# display driver, so that the tests can create windows without a screen. The
# prefix is the tests' own, so no program that needs a screen shares it.
set -euo pipefail
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
wineserver -w
