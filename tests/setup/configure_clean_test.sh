#!/usr/bin/env bash
# Configuring the project on this machine (with what scripts/install-deps installs) says nothing
# alarming: no package that is not found, no CMake warning.
#   configure_clean_test.sh SOURCE_DIR
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if ! cmake -S "$1" -B "$work/build" >"$work/out" 2>&1; then
  cat "$work/out" >&2
  echo "FAIL: configuring failed" >&2
  exit 1
fi
if grep -E "Could NOT find|CMake Warning" "$work/out" >&2; then
  echo "FAIL: configuring said the lines above" >&2
  exit 1
fi
echo "configure is clean: ok"
