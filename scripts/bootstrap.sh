#!/usr/bin/env bash
# The one place that installs what the build, the tests, the end-to-end runs,
# the benchmark and the fuzzing need: Debian packages (with i386 enabled for
# Wine's 32-bit half), the de_DE.UTF-8 locale and node-unrar-js under
# build/npm. Idempotent, non-interactive and quick when everything is present;
# run as root, or as a user who may use sudo.
#
# usage: scripts/bootstrap.sh [GROUP...]     no GROUP: all of them
#   build  compilers (host and MinGW i686), CMake, Ninja, Python, GoogleTest
#   test   Wine, unar, node and npm, node-unrar-js (ctest presets), clang-format
#   e2e    Wine, Xvfb and the X tools, ImageMagick, the de_DE.UTF-8 locale,
#          openssl and osslsigncode (a setup signed with a test certificate)
#   bench  NSIS, time, Python, gnuplot, gzip, libdeflate's tools, xz, tar,
#          unar, node, node-unrar-js, Wine, Xvfb
#   fuzz   clang with libFuzzer and the sanitizer runtimes, CMake, Ninja
# Environment: TAVRIN_NPM_PREFIX  where node-unrar-js goes (build/npm)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
NPM_PREFIX="${TAVRIN_NPM_PREFIX:-$ROOT/build/npm}"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

ALL_GROUPS=(build test e2e bench fuzz)
groups=("$@")
[ "${#groups[@]}" -gt 0 ] || groups=("${ALL_GROUPS[@]}")

PACKAGES=()
WANT_LOCALE=0 WANT_NODE=0 WANT_UNRAR_JS=0
for group in "${groups[@]}"; do
  case "$group" in
    build)
      PACKAGES+=(build-essential cmake ninja-build python3 googletest
        g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64-i686) ;;
    test)
      PACKAGES+=(python3 tzdata unar wine wine32:i386 clang-format git)
      WANT_NODE=1 WANT_UNRAR_JS=1 ;;
    e2e)
      PACKAGES+=(wine wine32:i386 xvfb xauth x11-utils imagemagick locales tzdata openssl osslsigncode)
      WANT_LOCALE=1 ;;
    bench)
      PACKAGES+=(nsis time bc python3 gnuplot-nox gzip libdeflate-tools xz-utils tar unar wine wine32:i386
        xvfb xauth x11-utils)
      WANT_NODE=1 WANT_UNRAR_JS=1 ;;
    fuzz)
      PACKAGES+=(clang libclang-rt-dev cmake ninja-build) ;;
    *)
      echo "bootstrap: unknown group '$group' (groups: ${ALL_GROUPS[*]})" >&2
      exit 2 ;;
  esac
done
# node and npm run node-unrar-js, the second decode oracle. Use the machine's
# own node where there is one; otherwise Debian's.
if [ "$WANT_NODE" -eq 1 ] && { ! command -v node >/dev/null || ! command -v npm >/dev/null; }; then
  PACKAGES+=(nodejs npm)
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
declare -A seen=()
for p in "${PACKAGES[@]}"; do
  [ -n "${seen[$p]:-}" ] && continue
  seen[$p]=1
  installed "$p" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The German runs of the setup need this locale.
if [ "$WANT_LOCALE" -eq 1 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "bootstrap: generating the locale de_DE.UTF-8"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# node-unrar-js: one copy for the round trip and the benchmark.
if [ "$WANT_UNRAR_JS" -eq 1 ] && [ ! -f "$NPM_PREFIX/node_modules/node-unrar-js/package.json" ]; then
  echo "bootstrap: installing node-unrar-js into $NPM_PREFIX"
  mkdir -p "$NPM_PREFIX"
  npm install --silent --no-audit --no-fund --prefix "$NPM_PREFIX" node-unrar-js >/dev/null
fi

echo "bootstrap: ${groups[*]}: all present"
