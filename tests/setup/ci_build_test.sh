#!/usr/bin/env bash
# ./test and CI's .ci/run in one checkout keep each other's build: CI builds with warnings as errors in
# a folder of its own, so build/ keeps its settings and is not configured (nor rebuilt) again. Both run
# on a small project of their own; the install step is a stand-in.
#   ci_build_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
work="$(cd "$(mktemp -d)" && pwd -P)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/.ci"
cp "$source_dir/test" "$work/test"
cp "$source_dir/.ci/run" "$work/.ci/run"
cp "$source_dir/scripts/configure" "$work/scripts/configure"
printf '#!/bin/sh\nexit 0\n' >"$work/scripts/install-deps"
chmod +x "$work/scripts/install-deps"
# Its one test leaves a mark in the folder it was built in.
cat >"$work/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(probe NONE)
option(RARAZADO_WERROR "" OFF)
enable_testing()
add_test(NAME probe COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/tested)
EOF
fail() { echo "FAIL: $*" >&2; exit 1; }
quiet() { "$@" >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "$* failed"; }; }

(unset RARAZADO_WERROR RARAZADO_BUILD_DIR; quiet "$work/test")
[ -f "$work/build/tested" ] || fail "./test did not run the tests in build/"
grep -qxF "RARAZADO_WERROR:BOOL=OFF" "$work/build/CMakeCache.txt" || fail "./test turned warnings into errors"
cp "$work/build/CMakeCache.txt" "$work/cache.before"

(unset RARAZADO_WERROR RARAZADO_BUILD_DIR; quiet "$work/.ci/run")
cmp -s "$work/build/CMakeCache.txt" "$work/cache.before" || fail ".ci/run configured build/ again"
ci_cache="$(grep -lxF "RARAZADO_WERROR:BOOL=ON" "$work"/*/CMakeCache.txt)" || fail ".ci/run built without warnings as errors"
ci_build="$(dirname "$ci_cache")"
[ -f "$ci_build/tested" ] || fail ".ci/run did not run the tests in its own folder"

rm "$work/build/tested"
(unset RARAZADO_WERROR RARAZADO_BUILD_DIR; quiet "$work/test")
cmp -s "$work/build/CMakeCache.txt" "$work/cache.before" || fail "./test after .ci/run configured build/ again"
[ -f "$work/build/tested" ] || fail "./test after .ci/run did not run the tests in build/"
grep -qxF "RARAZADO_WERROR:BOOL=ON" "$ci_cache" || fail "./test changed CI's folder"
echo "./test and .ci/run keep their own builds: ok"
