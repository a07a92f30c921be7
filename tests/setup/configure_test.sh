#!/usr/bin/env bash
# scripts/configure on a small project of its own: a build folder copied from another checkout is
# thrown away and configured afresh, this checkout's folder stays, and RARAZADO_WERROR reaches the
# cache when it is set and leaves it alone when it is not.
set -euo pipefail
work="$(cd "$(mktemp -d)" && pwd -P)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build"
cp "$1" "$work/scripts/configure"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(probe NONE)\noption(RARAZADO_WERROR "" OFF)\n' >"$work/CMakeLists.txt"
cache="$work/build/CMakeCache.txt"
fail() { echo "FAIL: $*" >&2; exit 1; }
configure() { "$work/scripts/configure" >/dev/null 2>&1; }

printf 'CMAKE_HOME_DIRECTORY:INTERNAL=/elsewhere/rarazado\n' >"$cache"
touch "$work/build/left-over"
(unset RARAZADO_WERROR; configure)
[ ! -e "$work/build/left-over" ] || fail "the build folder of another checkout was kept"
grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$work" "$cache" || fail "build/ is not configured for this checkout"
grep -qxF "RARAZADO_WERROR:BOOL=OFF" "$cache" || fail "a fresh build folder turns warnings into errors"

touch "$work/build/kept"
(unset RARAZADO_WERROR; configure)
RARAZADO_WERROR=ON configure
grep -qxF "RARAZADO_WERROR:BOOL=ON" "$cache" || fail "RARAZADO_WERROR=ON did not reach the cache"
(unset RARAZADO_WERROR; configure)
grep -qxF "RARAZADO_WERROR:BOOL=ON" "$cache" || fail "a run without RARAZADO_WERROR changed it"
[ -e "$work/build/kept" ] || fail "this checkout's build folder was thrown away"
if RARAZADO_WERROR=yes configure; then fail "RARAZADO_WERROR=yes was taken"; fi
echo "configure: ok"
