#!/usr/bin/env bash
# One plugin's road through the hub against the real hub service: a large download
# cancelled from the task pop-up, then install with progress in the button and the
# badge, then an upgrade after the service publishes a newer version. Packages come
# through a rate-limited proxy so the progress can be seen.
source "$(dirname "$0")/gui-lib.sh"

proxy_port=8751
python3 "$(dirname "$0")/slow-proxy.py" "$proxy_port" 8750 3000000 "$work/proxy-rate" > "$work/proxy.log" 2>&1 &
proxy_pid=$!
trap 'kill "$proxy_pid" 2>/dev/null || true; gui_cleanup' EXIT
export ORVIK_DEMO_PUBLIC_URL="http://127.0.0.1:$proxy_port"

start_hub_service

# The port is fixed: make sure the service answering is this test's, whose packages come through the proxy.
curl -fsS -H "Content-Type: application/json" -d "{\"account\":\"demo\",\"password\":\"$(demo_password)\"}" http://127.0.0.1:8750/api/hub/login > "$work/login.json"
token=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"])' "$work/login.json")
curl -fsS -H "X-Hub-Token: $token" "http://127.0.0.1:8750/api/hub/catalog?platform=linux" | grep -q ":$proxy_port/packages/" \
    || fail "the hub service on port 8750 is not this test's (another test running at the same time?)"

start_xvfb
make_private_home
start_app
sign_in demo "$(demo_password)"

list_x=24 list_y=78
glass_verb_row=$((list_y + 36 + 3 * 64 + 36 + 64))   # second plugin, after three software rows
button=(701 547)
badge_text="95x16+612+8"
pop_x=806 pop_y=68
bundle="$HOME/.vst3/Glass Verb.vst3"
marker="$XDG_CONFIG_HOME/OrvikHub/glass-verb.ver"
state="$work/service-state"

# The button's label read at two thresholds: dark text on orange (35 %), green text on white (60 %).
button_text()
{
    local shot=$1 t
    for t in 35 60; do
        convert "$shots/$shot.png" -crop 110x30+646+532 +repage -colorspace Gray -threshold "$t%" -resize 300% \
                -bordercolor white -border 20 "$work/button.png"
        tesseract "$work/button.png" - -l chi_sim --psm 7 2>/dev/null
    done | tr -d ' \n'
}

expect_button()
{
    local shot=$1 want=$2 text
    text=$(button_text "$shot")
    [[ "$text" == *"$want"* ]] || fail "$shot: expected the button to read \"$want\", read \"$text\""
}

wait_for_screen signed-in expect_text signed-in "300x36+$list_x+$list_y" "大件软件"
click_at 300 $((glass_verb_row + 30))
wait_for_screen selected expect_button selected "安装"

# Cancel a running download from the task pop-up: the partial file goes, nothing is installed.
echo 300000 > "$work/proxy-rate"
click_at "${button[@]}"
sleep 2
# Until the task pop-up shows (a white card over the product picture): the badge appears with
# the first timer tick after the download started.
pop_shown() { expect_pixel task-pop 1100 250 FFFFFF; }
for _ in 1 2 3 4; do
    click_at 707 32
    for _ in $(seq 1 12); do
        sleep 0.5
        screenshot task-pop > /dev/null
        ( pop_shown ) > /dev/null 2>&1 && break 2
    done
done
pop_shown
xdotool mousemove $((win_x + pop_x + 100)) $((win_y + pop_y + 30 + 10)) click 3
sleep 0.5
screenshot cancel-menu
key Down Down Return
wait_for_screen cancelled expect_text cancelled "320x20+$((pop_x + 16))+$((pop_y + 30))" "已取消"
[ ! -e "$bundle" ] || fail "a cancelled download installed the bundle"
leftovers=$(find "$TMPDIR" -name 'orvikhub-glass-verb-*' | wc -l)
[ "$leftovers" -eq 0 ] || fail "the cancelled download left $leftovers file(s)"


# Install: progress in the button and the badge, then "已安装".
rm -f "$work/proxy-rate"
click_at "${button[@]}"
install_progress() { expect_pixel install-progress 640 547 F08A1D && expect_text install-progress "$badge_text" "下载中"; }
wait_for_screen install-progress install_progress
wait_for_screen installed expect_button installed "已安装"

version=$(curl -fsS -H "X-Hub-Token: $(curl -fsS -H "Content-Type: application/json" -d "{\"account\":\"demo\",\"password\":\"$(demo_password)\"}" \
              http://127.0.0.1:8750/api/hub/login | python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')" \
          "http://127.0.0.1:8750/api/hub/catalog?platform=linux" \
          | python3 -c 'import json,sys; print([p["version"] for p in json.load(sys.stdin)["plugins"] if p["id"] == "glass-verb"][0])')
[ "$(cat "$marker")" = "$version" ] || fail "marker holds '$(cat "$marker")', expected $version"

# The bundle is what unzip followed by cp -a gives: names, types, modes, sizes, links.
package=$(ls "$state"/packages/glass-verb_*_linux_*.zip)
unzip -q "$package" -d "$work/reference"
cp -a "$work/reference/Glass Verb.vst3" "$work/reference-copy.vst3"
listing() { (cd "$1" && find . -printf '%P %y %m %s %l\n' | sort); }
diff <(listing "$bundle") <(listing "$work/reference-copy.vst3") || fail "the installed bundle differs from unzip + cp -a"
[ -d "$HOME/.clap/Glass Verb.clap" ] || fail "the .clap bundle was not installed"

recorded_version()
{
    local token
    token=$(curl -fsS -H "Content-Type: application/json" -d "{\"account\":\"demo\",\"password\":\"$(demo_password)\"}" http://127.0.0.1:8750/api/hub/login \
            | python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
    curl -fsS -H "X-Hub-Token: $token" "http://127.0.0.1:8750/api/hub/catalog?platform=linux" \
        | python3 -c 'import json,sys; print(json.load(sys.stdin)["installs"].get("glass-verb", ""))'
}
[ "$(recorded_version)" = "$version" ] || fail "the service recorded '$(recorded_version)', expected $version"

# Upgrade: the service publishes a newer version; after signing in again the row offers it.
newer="${version%.*}.$(( ${version##*.} + 1 ))"
cp "$package" "$work/newer.zip"
daemon=$(find "$ORVIK_BUILD" -type f -name orvikhubd -perm -u+x | head -n 1)
"$daemon" publish --state "$state" --product glass-verb --platform linux --version "$newer" --file "$work/newer.zip" > /dev/null

click_at "${logout_button[@]}"
sleep 1
sign_in demo "$(demo_password)"
wait_for_screen signed-in-again expect_text signed-in-again "300x36+$list_x+$list_y" "大件软件"
click_at 300 $((glass_verb_row + 30))
wait_for_screen upgradable expect_button upgradable "升级"
click_at "${button[@]}"
wait_for_screen upgrade-progress expect_pixel upgrade-progress 640 547 F08A1D
wait_for_screen upgraded expect_button upgraded "已安装"
[ "$(cat "$marker")" = "$newer" ] || fail "marker holds '$(cat "$marker")' after the upgrade, expected $newer"
diff <(listing "$bundle") <(listing "$work/reference-copy.vst3") || fail "the upgraded bundle differs"
[ -z "$(find "$HOME/.vst3" -maxdepth 1 -name '.orvikhub-*')" ] || fail "staging folders were left in ~/.vst3"
for _ in $(seq 1 20); do [ "$(recorded_version)" = "$newer" ] && break; sleep 0.5; done
[ "$(recorded_version)" = "$newer" ] || fail "the service did not record the upgrade"

echo "install: ok"
