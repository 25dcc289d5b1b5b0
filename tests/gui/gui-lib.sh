# Shared helpers for the GUI tests: a private X server, a private home, the real
# application, screenshots, pixel reads and OCR. Sourced by the test scripts.
set -euo pipefail

gui_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
: "${ORVIK_BUILD:?ORVIK_BUILD must name the build tree}"
app_binary="$ORVIK_BUILD/OrvikPluginHub.app/Contents/Linux/OrvikPluginHub"
shots="$ORVIK_BUILD/gui-screenshots"
mkdir -p "$shots"

work=$(mktemp -d /tmp/orvik-gui.XXXXXX)
app_pid=""
app_launcher=()   # a command the hub is started through, e.g. a private mount namespace
xvfb_pid=""
service_pid=""

gui_cleanup()
{
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap gui_cleanup EXIT

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# A private X server. Xvfb picks a free display itself and writes its number once it
# accepts connections, so tests running side by side never share or race for a display.
start_xvfb()
{
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local number
    for _ in $(seq 1 100); do
        number=$(cat "$work/display" 2>/dev/null || true)
        [[ "$number" =~ ^[0-9]+$ ]] && { export DISPLAY=":$number"; return 0; }
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/xvfb.log" >&2
    fail "no X display could be started"
}

# A home of its own, so the user's real files are never read or written.
make_private_home()
{
    export HOME="$work/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state"
    export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    export TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run"
    mkdir -p "$HOME" "$TMPDIR"
    mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
}

start_app()
{
    "${app_launcher[@]}" "$app_binary" > "$work/app.log" 2>&1 &
    app_pid=$!

    # The window is created, then re-created when it switches to the native title bar:
    # wait until a mapped window of the final size answers.
    window=""
    local geometry
    for _ in $(seq 1 200); do
        kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the hub exited at start"; }
        for candidate in $(xdotool search --onlyvisible --name "Orvik" 2>/dev/null || true); do
            geometry=$(xwininfo -id "$candidate" 2>/dev/null | awk '
                /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }') || continue
            read -r win_x win_y win_w win_h <<< "$geometry"
            if [ "${win_w:-0}" -ge 1000 ]; then
                window=$candidate
                break 2
            fi
        done
        sleep 0.1
    done
    [ -n "$window" ] || fail "the hub window did not appear"
    sleep 1.5
}

stop_app()
{
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

# Screenshot of the window alone, kept for a reader of the test output.
screenshot()
{
    local name=$1
    import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$shots/$name.png"
    echo "screenshot: $shots/$name.png"
}

# "#RRGGBB" of a pixel at window coordinates in a screenshot.
pixel()
{
    convert "$shots/$1.png" -format "%[hex:p{$2,$3}]" info: | cut -c1-6
}

expect_pixel()
{
    local shot=$1 x=$2 y=$3 want=$4 got
    got=$(pixel "$shot" "$x" "$y")
    [ "${got^^}" = "${want^^}" ] || fail "$shot: pixel ($x,$y) is #$got, expected #$want"
}

# Text recognised in a region (window coordinates), Simplified Chinese and English.
# `light` reads light text on a dark fill, such as the free tag's.
ocr()
{
    local shot=$1 geometry=$2 look=()
    [ "${3:-}" = light ] && look=(-threshold 60% -negate)
    convert "$shots/$shot.png" -crop "$geometry" +repage -resize 300% -colorspace Gray "${look[@]}" "$work/ocr.png"
    tesseract "$work/ocr.png" - -l chi_sim+eng --psm 6 2>/dev/null | tr -d ' \n'
}

expect_text()
{
    local shot=$1 geometry=$2 want=$3 look=${4:-} text
    text=$(ocr "$shot" "$geometry" "$look")
    [[ "$text" == *"$want"* ]] || fail "$shot: expected \"$want\" in $geometry, read \"$text\""
}

click_at()
{
    xdotool mousemove $((win_x + $1)) $((win_y + $2)) click 1
    sleep 0.3
}

type_text()
{
    xdotool type --delay 30 "$1"
}

key()
{
    xdotool key "$@"
    sleep 0.3
}

# The local hub service with fresh demo data, on the site root the hub was built with.
start_hub_service()
{
    local state="$work/service-state"
    mkdir -p "$state"
    bash "$gui_root/tools/demo-service.sh" "$ORVIK_BUILD" "$state" > "$work/service.log" 2>&1 &
    service_pid=$!
    for _ in $(seq 1 600); do
        curl -fsS -o /dev/null http://127.0.0.1:8750/api/hub/news 2>/dev/null && return 0
        kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.log" >&2; fail "the hub service stopped"; }
        sleep 0.5
    done
    fail "the hub service did not answer"
}

# The usual start: the demo service, a private X server and home, then the hub.
start_demo_session()
{
    start_hub_service
    start_xvfb
    make_private_home
    start_app
}

# Waits until `check` (a command) succeeds, taking a screenshot named `shot` before each try;
# `screen_tries` half-seconds at most (default 40).
wait_for_screen()
{
    local shot=$1; shift
    for _ in $(seq 1 "${screen_tries:-40}"); do
        screenshot "$shot" > /dev/null
        ( "$@" ) > /dev/null 2>&1 && return 0
        sleep 0.5
    done
    screenshot "$shot"
    "$@"
}

# Login form fields at the opening size (window coordinates of their centres).
account_field=(590 265)
password_field=(590 353)
remember_box=(446 399)
logout_button=(1114 32)

sign_in()
{
    local account=$1 secret=$2
    click_at "${account_field[@]}"
    key ctrl+a BackSpace
    type_text "$account"
    click_at "${password_field[@]}"
    key ctrl+a BackSpace
    type_text "$secret"
    key Return
}

# Pixels of a region (WxH+X+Y) within `tolerance` of a colour, by Euclidean RGB distance.
pixels_near()
{
    local shot=$1 geometry=$2 colour=$3 tolerance=${4:-0}
    convert "$shots/$shot.png" -crop "$geometry" +repage -fuzz "$tolerance" -fill black -opaque "#$colour" \
            -fill white +opaque black -negate -format "%[fx:round(mean*w*h)]" info:
}

# The demo account's password, as the demo set-up reads it.
demo_password()
{
    if [ -n "${ORVIK_DEMO_PASSWORD:-}" ]; then
        echo "$ORVIK_DEMO_PASSWORD"
        return
    fi
    awk -F' *= *' '$1 == "demo_password" { print $2 }' "$gui_root/hubservice/demo/demo-settings.conf"
}
