#!/usr/bin/env bash
# A plugin installed by the hub is uninstalled from the detail panel's context menu: its
# bundle and version marker go, and the action button offers "安 装" again.
source "$(dirname "$0")/gui-lib.sh"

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

wait_for_screen uninstall-selected install_face uninstall-selected
expect_text uninstall-selected "$status_box" "未安装"
click_at "${button_centre[@]}"

for _ in $(seq 1 240); do
    [ -d "$bundle" ] && [ -f "$marker" ] && break
    sleep 0.5
done
[ -d "$bundle" ] || fail "the install left no bundle at $bundle"
[ -f "$marker" ] || fail "the install left no marker at $marker"
wait_for_screen uninstall-installed installed_face uninstall-installed
expect_text uninstall-installed "$status_box" "已安装"

# Right click: the menu opens under the button's left edge with its one item, "卸载" (the
# menu's dark fill is checked; OCR can't read its small white label; the item list itself
# is covered by the detail panel's unit tests).
xdotool mousemove $((win_x + button_centre[0])) $((win_y + button_centre[1])) click 3
sleep 0.8
menu_item=($((button_x + 34)) $((button_y + 59)))
wait_for_screen uninstall-menu expect_pixel uninstall-menu $((button_x + 4)) $((button_y + 51)) 323E44
click_at "${menu_item[@]}"

for _ in $(seq 1 40); do
    [ ! -e "$bundle" ] && [ ! -e "$marker" ] && break
    sleep 0.25
done
[ ! -e "$bundle" ] || fail "the bundle is still there: $bundle"
[ ! -e "$marker" ] || fail "the marker is still there: $marker"

wait_for_screen uninstall-done install_face uninstall-done
expect_text uninstall-done "$status_box" "未安装"

echo "uninstall: ok"
