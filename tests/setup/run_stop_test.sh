#!/usr/bin/env bash
# ./run ended in each way a person ends it (SIGTERM as an IDE's stop button sends, Ctrl+C at the
# terminal, SIGINT or SIGHUP to the script alone, the workstation ending) leaves no process it
# started: not the server, not xvfb-run, Xvfb or the workstation, not a build. The script runs in a
# folder of its own with the built programs and stand-ins for the install, configure and build
# steps; every process it starts carries a mark in its environment, by which it is found.
#   run_stop_test.sh RUN DALSRV RARAZADO HOTKEYS
set -euo pipefail
run_script="$1" dalsrv="$2" rarazado="$3" hotkeys="$4"

work="$(cd "$(mktemp -d)" && pwd -P)"
tree="$work/tree"
mkdir -p "$tree/scripts/demo" "$tree/build/src/server" "$tree/build/src/client" "$work/bin" "$work/tmp"
cp "$run_script" "$tree/run"
cp "$hotkeys" "$tree/scripts/demo/HotKey.xml"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/install-deps"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/configure"
# The build is done already, or (RUN_TEST_BUILD=long) still running when the signal comes.
printf '#!/bin/sh\n[ "${RUN_TEST_BUILD:-}" != long ] || exec sleep 600\n' >"$work/bin/cmake"
chmod +x "$tree/scripts/install-deps" "$tree/scripts/configure" "$work/bin/cmake"
ln -s "$dalsrv" "$tree/build/src/server/dalsrv"
ln -s "$rarazado" "$tree/build/src/client/rarazado"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mark=""
# "PID NAME" of every live process carrying the current mark.
marked() {
  local file pid
  for file in $(grep -lzxF "RARAZADO_RUN_TEST=$mark" /proc/[0-9]*/environ 2>/dev/null); do
    pid="${file#/proc/}"
    pid="${pid%/environ}"
    echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
  done
}
has() {
  local names
  names=" $(marked | awk '{ print $2 }' | tr '\n' ' ')"
  [[ "$names" == *" $1 "* ]]
}
# The server has taken the workstation's connection.
connected() {
  local port
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$tree/demo/dalsrv.out" 2>/dev/null)"
  [ -n "$port" ] || return 1
  awk -v port="$(printf ':%04X' "$port")" '$4 == "01" && substr($2, length($2) - 4) == port { found = 1 }
    END { exit !found }' /proc/net/tcp
}
# Kills what a failed case left, so that the next case and the machine start clean.
sweep() {
  local pid _
  for pid in $(marked | awk '{ print $1 }'); do kill -KILL "$pid" 2>/dev/null || true; done
}

# A display of the test's own for the cases that have one. It ends by its command's end, so that
# xvfb-run stops its X server.
display_command=""
cleanup() {
  if [ -n "$mark" ]; then sweep; fi
  if [ -n "$display_command" ]; then kill -TERM "$display_command" 2>/dev/null || true; fi
  wait
  rm -rf "$work"
}
trap cleanup EXIT
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'echo "$$ $DISPLAY $XAUTHORITY" >"$0.new" && mv "$0.new" "$0" && exec sleep 600' \
  "$work/display" </dev/null >/dev/null 2>&1 &
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
read -r display_command display xauthority <"$work/display" || { echo "FAIL: the test's own X server did not start" >&2; exit 1; }

# Waits until the command succeeds, at most the given seconds.
within() {
  local seconds="$1" _
  shift
  local deadline=$((SECONDS + seconds))
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
  return 1
}

# display: none (./run starts Xvfb), own (the test's display), build (the build still runs)
# how: term-run, int-group (Ctrl+C), int-run, hup-run, workstation (it is killed), screenshot (it ends)
cases=(
  "none term-run" "none int-group" "none int-run" "none hup-run" "none workstation" "none screenshot"
  "own term-run" "own int-group" "own hup-run"
  "build term-run"
)
n=0
for case in "${cases[@]}"; do
  read -r where how <<<"$case"
  n=$((n + 1))
  mark="$work-$n"
  failed_before=$failures
  rm -rf "$work/tmp" && mkdir "$work/tmp"
  env=(env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u QT_QPA_PLATFORM
       RARAZADO_RUN_TEST="$mark" PATH="$work/bin:$PATH" TMPDIR="$work/tmp")
  [ "$where" = own ] && env+=(DISPLAY="$display" XAUTHORITY="$xauthority")
  [ "$where" = build ] && env+=(RUN_TEST_BUILD=long)
  args=()
  [ "$how" = screenshot ] && args=(--screenshot "$work/shot.png")
  # As a terminal starts it: in a process group of its own, SIGINT not ignored.
  set -m
  "${env[@]}" "$tree/run" "${args[@]}" </dev/null >"$work/run.out" 2>&1 &
  run_pid=$!
  set +m

  # Up: the build runs, or the server, the workstation (and its X server) run and are connected;
  # or ./run has ended.
  up() {
    if [ "$where" = build ]; then
      has sleep
    else
      has dalsrv && has rarazado && { [ "$where" = own ] || has Xvfb; } && connected
    fi
  }
  up_or_ended() { up || ! kill -0 "$run_pid" 2>/dev/null; }
  if ! within 45 up_or_ended || { [ "$how" != screenshot ] && ! up; }; then
    fail "$case: ./run did not come up"
  fi

  case "$how" in
    term-run) kill -TERM "$run_pid" ;;
    int-group) kill -INT -- "-$run_pid" ;;
    int-run) kill -INT "$run_pid" ;;
    hup-run) kill -HUP "$run_pid" ;;
    workstation) kill -TERM "$(marked | awk '$2 == "rarazado" { print $1 }')" || fail "$case: no workstation" ;;
    screenshot) ;;
  esac

  ended() { ! kill -0 "$run_pid" 2>/dev/null && [ -z "$(marked)" ]; }
  if ! within 30 ended; then
    if kill -0 "$run_pid" 2>/dev/null; then
      fail "$case: ./run still runs"
      kill -KILL -- "-$run_pid" 2>/dev/null || true
    fi
    [ -z "$(marked)" ] || fail "$case: left running: $(marked | tr '\n' ' ')"
  fi
  status=0
  wait "$run_pid" || status=$?
  if [ "$how" = screenshot ]; then
    [ "$status" -eq 0 ] || fail "$case: ./run ended with $status"
    [ -s "$work/shot.png" ] || fail "$case: no picture"
  fi
  # xvfb-run removes its folder when it ends in order, not when it is killed.
  if compgen -G "$work/tmp/xvfb-run.*" >/dev/null; then
    fail "$case: xvfb-run did not clean up after itself"
  fi
  if [ "$failures" -gt "$failed_before" ]; then
    sed 's|^|  ./run: |' "$work/run.out" >&2
  fi
  sweep
done
mark=""
[ "$failures" -eq 0 ] || exit 1
echo "run stops everything it started: ok"
