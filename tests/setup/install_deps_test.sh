#!/usr/bin/env bash
# scripts/install-deps against stand-ins for dpkg, apt-get, sudo and id: what it says, what it asks
# apt to do, and how it ends, for a table of machines (packages missing or not, root or a user whose
# sudo needs no password, asks for one or refuses it, or who may not use sudo at all, with or
# without a terminal, package lists present or not, apt failing). A case without a terminal runs in
# a session of its own (setsid), one with a terminal under script, which gives it one.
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
# sudo, as FAKE_SUDO has it: nopasswd (a NOPASSWD rule runs commands without a password, but -v
# asks for one, as when the user is in group sudo too), password (asks for it, the right one is
# typed), refused (asks for it and refuses it) or denied (the user is in no rule: -l and -v say so
# without asking, a command asks for the password and is refused after it). It asks on the
# terminal, as sudo does, and fails without one; -n never asks. A password taken is remembered, as
# sudo's timestamp. Its messages are English only when LC_ALL=C, as a translated sudo's are.
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
echo "$*" >>"$FAKE_STATE/sudo.calls"
say() { if [ "${LC_ALL:-}" = C ]; then echo "sudo: $1" >&2; else echo "sudo: (translated) $2" >&2; fi; }
asking=yes
[ "$1" = -n ] && asking=no && shift
if [ "$FAKE_SUDO" = denied ] && { [ "$1" = -l ] || [ "$1" = -v ]; }; then
  if [ "${LC_ALL:-}" = C ]; then echo "Sorry, user seller may not run sudo on fakehost." >&2
  else echo "Извините, пользователю seller не разрешено выполнять sudo на fakehost." >&2; fi
  exit 1
fi
if [ -e "$FAKE_STATE/sudo.timestamp" ] || { [ "$FAKE_SUDO" = nopasswd ] && [ "$1" != -v ]; }; then
  [ "$1" = -v ] && exit 0
  [ "$1" = -l ] && echo "User may run the following commands: (ALL) NOPASSWD: ALL" && exit 0
  exec "$@"
fi
if [ "$asking" = no ]; then
  say "a password is required" "требуется пароль"
  exit 1
fi
if ! { : </dev/tty; } 2>/dev/null; then
  say "a terminal is required to read the password" "требуется терминал"
  exit 1
fi
echo asked >>"$FAKE_STATE/password.asks"
case "$FAKE_SUDO" in
  refused) say "3 incorrect password attempts" "3 неверные попытки ввода пароля"; exit 1 ;;
  denied) echo "seller is not in the sudoers file." >&2; exit 1 ;;
esac
touch "$FAKE_STATE/sudo.timestamp"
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

# name | arguments | missing | uid | sudo | terminal | apt | exit status
cases=(
  "all installed||||password|no|ok|0"
  "check names what is missing|--check|cmake xvfb|0|password|no|ok|1"
  "root installs|-|cmake xvfb|0|password|no|ok|0"
  "root on a fresh image without package lists|-|cmake xvfb|0|password|no|nolists|0"
  "root whose apt fails|-|cmake xvfb|0|password|no|broken|1"
  "user whose sudo needs no password, without a terminal|-|cmake xvfb|1000|nopasswd|no|ok|0"
  "user who types the password|-|cmake xvfb|1000|password|yes|ok|0"
  "user whose sudo asks for a password, without a terminal|-|cmake xvfb|1000|password|no|ok|1"
  "user whose password is refused|-|cmake xvfb|1000|refused|yes|ok|1"
  "user who may not use sudo, without a terminal|-|cmake xvfb|1000|denied|no|ok|1"
  "user who may not use sudo, on a terminal|-|cmake xvfb|1000|denied|yes|ok|1"
)
for row in "${cases[@]}"; do
  IFS='|' read -r case args missing uid sudo terminal apt expected <<<"$row"
  rm -rf "$work/state" "$work/tmp" && mkdir "$work/state" "$work/tmp"
  command=(env PATH="$work/bin:$PATH" TMPDIR="$work/tmp" FAKE_STATE="$work/state" FAKE_MISSING="$missing"
    FAKE_UID="${uid:-0}" FAKE_SUDO="$sudo" FAKE_APT="$apt" "$install_deps")
  [ "$args" = --check ] && command+=(--check)
  status=0
  if [ "$terminal" = yes ]; then
    # script runs the command on a terminal of its own; its exit status is the command's.
    timeout 60 script -q -e -c "$(printf '%q ' "${command[@]}") >$(printf '%q' "$work/out") 2>$(printf '%q' "$work/err")" \
      /dev/null </dev/null >/dev/null 2>&1 || status=$?
  else
    timeout 60 setsid -w "${command[@]}" </dev/null >"$work/out" 2>"$work/err" || status=$?
  fi
  [ "$status" -eq "$expected" ] || fail "ended with $status, not $expected: $(cat "$work/err")"
  installs="$(calls apt '(^| )install -y')"
  updates="$(calls apt '(^| )update( |$)')"
  case "$case" in
    "all installed")
      [ ! -s "$work/err" ] || fail "said something: $(cat "$work/err")"
      [ ! -e "$work/state/apt.calls" ] || fail "asked apt" ;;
    "check names what is missing")
      grep -qxF "not installed: cmake xvfb" "$work/err" || fail "said: $(cat "$work/err")"
      [ "$installs" -eq 0 ] || fail "installed" ;;
    "root installs" | "user whose sudo needs no password, without a terminal" | "user who types the password")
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
    "user whose sudo asks for a password, without a terminal" | "user whose password is refused")
      [ "$(grep -c "sudo failed" "$work/err")" -eq 1 ] || fail "did not say sudo failed, once: $(cat "$work/err")"
      if [ "$terminal" = no ]; then
        said "no terminal to ask for" || fail "did not name the missing terminal: $(cat "$work/err")"
        ! said "refused" || fail "blamed the password: $(cat "$work/err")"
      else
        said "the password was refused" || fail "did not say the password was refused: $(cat "$work/err")"
        ! said "no terminal" || fail "blamed the terminal: $(cat "$work/err")"
      fi
      ! said "apt-get failed" || fail "took sudo's failure for apt's"
      [ "$(calls sudo '^-v$')" -eq 1 ] || fail "asked sudo -v $(calls sudo '^-v$') times"
      [ "$installs" -eq 0 ] || fail "tried to install" ;;
    "user who may not use sudo, without a terminal" | "user who may not use sudo, on a terminal")
      [ "$(grep -cxF "sudo refused: Sorry, user seller may not run sudo on fakehost." "$work/err")" -eq 1 ] ||
        fail "did not say sudo's own reason, once: $(cat "$work/err")"
      ! said "terminal" && ! said "password" || fail "blamed the terminal or the password: $(cat "$work/err")"
      [ "$(calls sudo '^-v$')" -eq 0 ] && [ ! -e "$work/state/password.asks" ] ||
        fail "asked for a password that cannot help"
      [ "$installs" -eq 0 ] || fail "tried to install" ;;
  esac
  # Installing is announced once it can start, and only then; a failure before it names what is
  # not installed.
  if [ "$installs" -gt 0 ]; then
    [ "$(grep -cxF "installing: cmake xvfb" "$work/err")" -eq 1 ] || fail "did not announce the install, once"
  else
    ! said "installing:" || fail "announced an install that never started: $(cat "$work/err")"
    if [ "$expected" -ne 0 ]; then
      said "not installed: cmake xvfb" || fail "did not name what is not installed: $(cat "$work/err")"
    fi
  fi
  if [ "$uid" = 1000 ] && [ "$expected" -eq 0 ]; then
    [ "$(calls sudo '^apt-get( .*)? install -y')" -eq 1 ] || fail "did not install through sudo"
  fi
  if [ "$sudo" = nopasswd ]; then
    [ "$(calls sudo '^-v$')" -eq 0 ] && [ ! -e "$work/state/password.asks" ] || fail "asked for a password"
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "install-deps: ok"
