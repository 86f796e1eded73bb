#!/bin/bash
# Runs the program of the AddressSanitizer and UndefinedBehaviorSanitizer
# build under a virtual X server (Xvfb) on each sample presentation and uses
# it as a person would, with xdotool: the arrow keys, the wheel, a drag, a
# click, a double-click, F11 and Escape, Page Down and Page Up, and every
# button of the navigation bar. Then it closes the window as a window
# manager does (tools/close-window.py) and expects the program to end with
# exit status 0 and no sanitizer report (leaks included).
#
# Usage: tools/sanitized-run.sh [build folder]    (default: build-asan)
#
# The build folder is configured with -DZAVRA_SANITIZE=ON when it is new;
# the program and the samples are built in it first. Each run's output
# stays in a folder under $TMPDIR (or /tmp), named in the summary.
set -u
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build-asan}"
for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || { echo "sanitized-run: $tool is not installed" >&2; exit 2; }
done
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DZAVRA_SANITIZE=ON || exit 2
fi
cmake --build "$BUILD_DIR" --target zavra-viewer sample_packages || exit 2
PROGRAM="$PWD/$BUILD_DIR/app/zavra-viewer"
CLOSE="$PWD/tools/close-window.py"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zavra-sanitized.XXXXXX")
PRELOAD=
for driver in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so /usr/lib/*/dri/swrast_dri.so; do
    [ -f "$driver" ] && PRELOAD=$driver && break
done
SCREEN_WIDTH=1280
SCREEN_HEIGHT=800

XVFB_PID=
VIEWER_PID=
cleanup() {
    [ -n "$VIEWER_PID" ] && kill -9 "$VIEWER_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
}
trap cleanup EXIT

# Waits up to $2 seconds for a line of the program's output to match $1.
wait_for_output() {
    local deadline=$((SECONDS + $2))
    while [ $SECONDS -lt $deadline ]; do
        grep -q "$1" "$RUN/stdout" 2>/dev/null && return 0
        kill -0 "$VIEWER_PID" 2>/dev/null || return 1
        sleep 0.5
    done
    return 1
}

# One sample: prints "<name> exit status <n>, <k> sanitizer reports".
run_sample() {
    local name=$1 package=$2
    RUN="$WORK/$name"
    mkdir -p "$RUN/home" "$RUN/reports"
    exec 3>"$RUN/display"
    Xvfb -displayfd 3 -screen 0 "${SCREEN_WIDTH}x${SCREEN_HEIGHT}x24" -nolisten tcp -noreset \
        >/dev/null 2>&1 &
    XVFB_PID=$!
    exec 3>&-
    local waited=0
    while [ ! -s "$RUN/display" ] && [ $waited -lt 100 ]; do sleep 0.2; waited=$((waited + 1)); done
    export DISPLAY=":$(head -1 "$RUN/display")"
    # Reports go to files of their own (one per process). Mesa's software
    # driver is loaded from the start, so that it stays loaded when the GL
    # context goes: what it keeps would otherwise look leaked to the leak
    # check at exit, its owner unloaded (hence the check of the link order
    # is off). Leaks inside system libraries are in lsan-suppressions.txt.
    HOME="$RUN/home" SDL_AUDIODRIVER=dummy LD_PRELOAD="$PRELOAD" \
        ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0:log_path=$RUN/reports/asan" \
        LSAN_OPTIONS="suppressions=$PWD/tools/lsan-suppressions.txt:print_suppressions=0" \
        UBSAN_OPTIONS="print_stacktrace=1:log_path=$RUN/reports/ubsan" \
        "$PROGRAM" "$package" >"$RUN/stdout" 2>"$RUN/stderr" &
    VIEWER_PID=$!

    local status=
    if wait_for_output "Loading status: loaded" 300; then
        local window
        window=$(xdotool search --name "Zavra" | head -1)
        local geometry
        geometry=$(xdotool getwindowgeometry --shell "$window")
        local X Y WIDTH HEIGHT
        eval "$(echo "$geometry" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
        xdotool windowfocus --sync "$window"
        # Window points to screen pixels.
        at() { xdotool mousemove $((X + $1)) $((Y + $2)); }
        local bar_y=$((HEIGHT - 22)) centre=$((WIDTH / 2))
        # The keys along the path and the seek bar's; the shots before and
        # after show that the program heard them.
        shoot() { command -v import >/dev/null && import -window root "$RUN/$1.png"; }
        shoot start
        xdotool key --window "$window" Right
        sleep 3
        shoot keys
        for key in Right Left Next Prior; do xdotool key --window "$window" "$key"; sleep 1; done
        # The wheel, both ways, over the canvas.
        at "$centre" $((HEIGHT / 3))
        for button in 4 4 4 5 5; do xdotool click "$button"; sleep 0.3; done
        # A drag.
        xdotool mousedown 1; sleep 0.2
        for step in 1 2 3 4 5; do at $((centre + step * 30)) $((HEIGHT / 3 + step * 10)); sleep 0.1; done
        xdotool mouseup 1; sleep 1
        # A click and a double-click on the canvas.
        at $((centre - 100)) $((HEIGHT / 3)); xdotool click 1; sleep 1
        xdotool click --repeat 2 --delay 80 1; sleep 2
        # Full screen and back, with F11 and with Escape.
        xdotool key --window "$window" F11; sleep 2
        xdotool key --window "$window" F11; sleep 2
        xdotool key --window "$window" F11; sleep 2
        xdotool key --window "$window" Escape; sleep 2
        eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
        bar_y=$((HEIGHT - 22)) centre=$((WIDTH / 2))
        # The bar: previous, home, zoom out, zoom in, next in the middle;
        # play (or nothing) and mute at the left; the settings menu at the
        # right, opened and one of its intervals picked.
        for offset in -88 -44 0 44 88 88; do at $((centre + offset)) "$bar_y"; xdotool click 1; sleep 1.5; done
        for x in 22 66; do at "$x" "$bar_y"; xdotool click 1; sleep 1; xdotool click 1; sleep 1; done
        at $((WIDTH - 22)) "$bar_y"; xdotool click 1; sleep 1
        at $((WIDTH - 80)) $((HEIGHT - 44 - 12)); xdotool click 1; sleep 2
        # Close the window as its close button would.
        python3 "$CLOSE" "$window"
        local deadline=$((SECONDS + 120))
        while kill -0 "$VIEWER_PID" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.5; done
    fi
    if kill -0 "$VIEWER_PID" 2>/dev/null; then
        echo "$name: the program did not end; killed" >>"$RUN/stderr"
        kill -9 "$VIEWER_PID" 2>/dev/null
    fi
    wait "$VIEWER_PID"
    status=$?
    VIEWER_PID=
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
    local reports
    reports=$(find "$RUN/reports" -type f | wc -l)
    local in_stderr
    in_stderr=$(grep -cE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$RUN/stderr")
    local moved="no shots"
    if [ -f "$RUN/start.png" ] && [ -f "$RUN/keys.png" ]; then
        moved="$(compare -metric AE "$RUN/start.png" "$RUN/keys.png" null: 2>&1) pixels changed by the first step"
    fi
    echo "$name: exit status $status, $reports sanitizer report files, $in_stderr reports on stderr, $moved ($RUN)"
    [ "$status" -eq 0 ] && [ "$reports" -eq 0 ] && [ "$in_stderr" -eq 0 ]
}

failed=0
for sample in classic topics; do
    run_sample "$sample" "$PWD/$BUILD_DIR/samples/$sample/contents" || failed=1
done
exit $failed
