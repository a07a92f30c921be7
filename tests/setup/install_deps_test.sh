#!/usr/bin/env bash
# scripts/install-deps against stand-ins for dpkg, apt-get, sudo and id: what it says, what it asks
# apt to do, and how it ends, for a table of machines (packages missing or not, root or a user whose
# sudo fails, package lists present or not, apt failing).
#   install_deps_test.sh INSTALL_DEPS
set -euo pipefail
install_deps="$1"
work="$(cd "$(mktemp -d)" && pwd -P)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"

# dpkg: every package is installed but those in FAKE_MISSING.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
for p in $FAKE_MISSING; do [ "$p" = "$3" ] && exit 1; done
printf 'install ok installed'
STUB
cat >"$work/bin/id" <<'STUB'
#!/bin/sh
echo "$FAKE_UID"
STUB
# sudo: fails as it does without a terminal when FAKE_SUDO=fail; else runs the command as it is.
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
echo "$*" >>"$FAKE_STATE/sudo.calls"
if [ "$FAKE_SUDO" != ok ]; then
  echo "sudo: a terminal is required to read the password" >&2
  exit 1
fi
[ "$1" = -v ] && exit 0
exec "$@"
STUB
# apt-get: FAKE_APT=ok, nolists (nothing is found before an update) or broken (installs fail).
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$FAKE_STATE/apt.calls"
case " $* " in
  *" update "*)
    echo "dlstatus:1:0.0000:Retrieving file 1 of 3"
    echo "dlstatus:3:100.0000:Retrieving file 3 of 3"
    touch "$FAKE_STATE/lists"
    exit 0 ;;
esac
if [ "$FAKE_APT" = nolists ] && [ ! -e "$FAKE_STATE/lists" ]; then
  echo "E: Unable to locate package cmake" >&2
  exit 100
fi
case " $* " in
  *" -s "*) printf 'Inst cmake (3.25)\nInst xvfb (21)\nInst libx (1)\n'; exit 0 ;;
esac
if [ "$FAKE_APT" = broken ]; then
  echo "E: Sub-process /usr/bin/dpkg returned an error code (1)" >&2
  exit 100
fi
echo "Get:1 http://deb.example/debian cmake"
for p in 0 25 50 75 100; do echo "dlstatus:1:$p.0000:Retrieving file 1 of 3"; done
for p in 0 20 40 60 80 100; do echo "pmstatus:cmake:$p.0000:Installing cmake (amd64)"; done
echo "Setting up cmake"
STUB
chmod +x "$work/bin/"*

failures=0
fail() {
  echo "FAIL: $case: $*" >&2
  failures=$((failures + 1))
}
calls() { cat "$work/state/$1.calls" 2>/dev/null | grep -cE -e "$2" || true; }
said() { grep -qF -e "$1" "$work/err"; }

# name | arguments | missing | uid | sudo | apt | exit status
cases=(
  "all installed||||ok|ok|0"
  "check names what is missing|--check|cmake xvfb|0|ok|ok|1"
  "root installs|-|cmake xvfb|0|ok|ok|0"
  "root on a fresh image without package lists|-|cmake xvfb|0|ok|nolists|0"
  "root whose apt fails|-|cmake xvfb|0|ok|broken|1"
  "user whose sudo fails|-|cmake xvfb|1000|fail|ok|1"
  "user whose sudo works|-|cmake xvfb|1000|ok|ok|0"
)
for row in "${cases[@]}"; do
  IFS='|' read -r case args missing uid sudo apt expected <<<"$row"
  rm -rf "$work/state" "$work/tmp" && mkdir "$work/state" "$work/tmp"
  arguments=()
  [ "$args" = --check ] && arguments=(--check)
  status=0
  env PATH="$work/bin:$PATH" TMPDIR="$work/tmp" FAKE_STATE="$work/state" FAKE_MISSING="$missing" \
    FAKE_UID="${uid:-0}" FAKE_SUDO="$sudo" FAKE_APT="$apt" \
    timeout 60 "$install_deps" "${arguments[@]}" </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq "$expected" ] || fail "ended with $status, not $expected"
  installs="$(calls apt '(^| )install -y')"
  updates="$(calls apt '(^| )update( |$)')"
  case "$case" in
    "all installed")
      [ ! -s "$work/err" ] || fail "said something: $(cat "$work/err")"
      [ ! -e "$work/state/apt.calls" ] || fail "asked apt" ;;
    "check names what is missing")
      grep -qxF "not installed: cmake xvfb" "$work/err" || fail "said: $(cat "$work/err")"
      [ "$installs" -eq 0 ] || fail "installed" ;;
    "root installs" | "user whose sudo works")
      [ "$installs" -eq 1 ] || fail "apt installed $installs times"
      [ "$updates" -eq 0 ] || fail "refreshed the package lists with lists present"
      [ "$(calls apt '(^| )install -y --no-install-recommends cmake xvfb$')" -eq 1 ] ||
        fail "did not ask for exactly the missing packages without their recommendations: $(cat "$work/state/apt.calls")"
      said "  downloading: 50%" || fail "showed no download progress: $(cat "$work/err")"
      said "  installing: 100%" || fail "showed no install progress: $(cat "$work/err")"
      said "3 packages" || fail "did not say how many packages come"
      ! compgen -G "$work/tmp/rarazado-apt-*" >/dev/null || fail "kept apt's log after a good install" ;;
    "root on a fresh image without package lists")
      [ "$updates" -eq 1 ] || fail "refreshed the package lists $updates times"
      [ "$installs" -eq 1 ] || fail "apt installed $installs times" ;;
    "root whose apt fails")
      [ "$(grep -c "apt-get failed; its output is in" "$work/err")" -eq 1 ] || fail "did not say apt failed, once"
      said "returned an error code" || fail "did not show apt's error"
      log="$(compgen -G "$work/tmp/rarazado-apt-*" || true)"
      [ -n "$log" ] && grep -q "returned an error code" "$log" || fail "did not keep apt's log" 
      [ "$updates" -eq 1 ] && [ "$installs" -eq 2 ] || fail "$updates refreshes, $installs installs: not one more try" ;;
    "user whose sudo fails")
      [ "$(grep -c "sudo failed" "$work/err")" -eq 1 ] || fail "did not say sudo failed, once: $(cat "$work/err")"
      ! said "apt-get failed" || fail "took sudo's failure for apt's"
      [ "$(calls sudo '.')" -eq 1 ] || fail "asked sudo $(calls sudo '.') times"
      [ "$installs" -eq 0 ] || fail "tried to install" ;;
  esac
  if [ "$case" = "user whose sudo works" ]; then
    [ "$(calls sudo '^apt-get( .*)? install -y')" -eq 1 ] || fail "did not install through sudo"
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "install-deps: ok"
