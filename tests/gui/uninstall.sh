#!/usr/bin/env bash
# A plugin and a software product installed by the hub are uninstalled from the detail
# panel's context menu: what the install placed and the version marker go, nothing else is
# left in the install folder, and the action button offers "安 装" again.
source "$(dirname "$0")/gui-lib.sh"

# The hub tries /opt before the home folder's Applications. Run as root it would write into
# the real /opt: it gets a private read-only one instead, so that the software lands in
# ~/Applications as it does for every user who can't write to /opt.
if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$work/opt"
    app_launcher=(unshare --mount --propagation private
                  sh -c 'mount --bind "$1" /opt && mount -o remount,bind,ro /opt && exec "$2"' sh "$work/opt")
fi

start_demo_session

sign_in demo "$(demo_password)"

# Rows at the opening size: the list starts at (24, 78); the plugin header is 228 px down
# and Velvet Comp is the first plugin below it.
list_x=24 list_y=78
velvet_row=$((list_y + 228 + 36))
# The sign-in hashes the password at interactive cost: on a busy machine the list can take a while.
screen_tries=240 wait_for_screen uninstall-catalog \
    expect_text uninstall-catalog "400x64+$((list_x + 70))+$velvet_row" "Velvet"

velvet_selected() { expect_text uninstall-selected "400x34+626+280" "Velvet"; }
click_at $((list_x + 300)) $((velvet_row + 30))
wait_for_screen uninstall-selected velvet_selected

# The detail panel's action button: 150 x 46 at (626, 524).
button_x=626 button_y=524
button_centre=($((button_x + 75)) $((button_y + 23)))

bundle="$HOME/.vst3/Velvet Comp.vst3"
marker="$HOME/.config/OrvikHub/velvet-comp.ver"

# The "安 装" face is orange, the "已安装" face pale (OCR reads neither label reliably on its
# fill); the status line above the button says the same in plain text.
install_face() { expect_pixel "$1" $((button_x + 10)) $((button_y + 23)) F08A1D; }
installed_face() { expect_pixel "$1" $((button_x + 10)) $((button_y + 23)) FAF8F2; }
status_box="300x26+626+381"

menu_item=($((button_x + 34)) $((button_y + 59)))

# Installs the selected product with the action button, then uninstalls it from the context
# menu: what the install placed (`placed`) and the version marker must come and go.
install_then_uninstall()
{
    local shot=$1 placed=$2 marker=$3
    wait_for_screen "$shot-selected" install_face "$shot-selected"
    expect_text "$shot-selected" "$status_box" "未安装"
    click_at "${button_centre[@]}"

    for _ in $(seq 1 240); do
        [ -d "$placed" ] && [ -f "$marker" ] && break
        sleep 0.5
    done
    [ -d "$placed" ] || fail "the install left nothing at $placed"
    [ -f "$marker" ] || fail "the install left no marker at $marker"
    wait_for_screen "$shot-installed" installed_face "$shot-installed"
    expect_text "$shot-installed" "$status_box" "已安装"

    # Right click: the menu opens under the button's left edge with its one item, "卸载" (the
    # menu's dark fill is checked; OCR can't read its small white label; the item list itself
    # is covered by the detail panel's unit tests).
    xdotool mousemove $((win_x + button_centre[0])) $((win_y + button_centre[1])) click 3
    sleep 0.8
    wait_for_screen "$shot-menu" expect_pixel "$shot-menu" $((button_x + 4)) $((button_y + 51)) 323E44
    click_at "${menu_item[@]}"

    for _ in $(seq 1 40); do
        [ ! -e "$placed" ] && [ ! -e "$marker" ] && break
        sleep 0.25
    done
    [ ! -e "$placed" ] || fail "still there after the uninstall: $placed"
    [ ! -e "$marker" ] || fail "the marker is still there: $marker"

    wait_for_screen "$shot-done" install_face "$shot-done"
    expect_text "$shot-done" "$status_box" "未安装"
}

install_then_uninstall uninstall "$bundle" "$marker"

# Software: Orvik SoundBench, the third software row, from its zip into ~/Applications.
soundbench_row=$((list_y + 36 + 2 * 64))
soundbench_selected() { expect_text software-selected "400x34+626+280" "SoundBench"; }
click_at $((list_x + 300)) $((soundbench_row + 30))
wait_for_screen software-selected soundbench_selected

install_then_uninstall software "$HOME/Applications/OrvikSoundBench.app" "$HOME/.config/OrvikHub/mixbench.ver"
[ ! -e "$HOME/.config/OrvikHub/mixbench.paths" ] || fail "the install record of mixbench is still there"
left=$(find "$HOME/Applications" -mindepth 1 -maxdepth 1)
[ -z "$left" ] || fail "the uninstall left this in ~/Applications: $left"

echo "uninstall: ok"
