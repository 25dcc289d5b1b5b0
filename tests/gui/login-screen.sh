#!/usr/bin/env bash
# The hub opens at 1180 x 780 on the sign-in card, with its Chinese texts drawn as glyphs.
source "$(dirname "$0")/gui-lib.sh"

start_xvfb
make_private_home
start_app
screenshot login-screen

[ "$win_w" = 1180 ] && [ "$win_h" = 780 ] || fail "window is ${win_w}x${win_h}, expected 1180x780"

# Centred on the 1600 x 1000 screen.
[ "$win_x" = 210 ] && [ "$win_y" = 110 ] || fail "window at $win_x,$win_y, expected centred at 210,110"

# Window background below the gradient, the white card, and its edges at x 400 and 780.
expect_pixel login-screen 100 700 F5F2EA
expect_pixel login-screen 410 200 FFFFFF
expect_pixel login-screen 770 530 FFFFFF
expect_pixel login-screen 398 500 F5F2EA
expect_pixel login-screen 782 500 F5F2EA
[ "$(pixel login-screen 400 500)" != FFFFFF ] && [ "$(pixel login-screen 400 500)" != F5F2EA ] || fail "the card has no border at x 400"

# The login button's gradient runs from the accent at the top to the dark accent at the bottom.
top=$(pixel login-screen 440 436)
bottom=$(pixel login-screen 440 476)
[ $((16#${top:0:2})) -gt $((16#${bottom:0:2})) ] || fail "login button gradient: top #$top, bottom #$bottom"
[ $((16#${top:4:2})) -lt 64 ] || fail "login button is not orange: #$top"

expect_text login-screen 590x60+590+0 "软件管理器"
expect_text login-screen 312x20+434+214 "账号"
expect_text login-screen 312x20+434+302 "密码"
expect_text login-screen 170x22+434+388 "记住密码"
expect_text login-screen 300x40+436+245 "手机号/用户名"
expect_text login-screen 300x40+436+333 "请输入密码"
# The reader drops the spaces of "登  录".
expect_text login-screen 312x46+434+433 "登录"
expect_text login-screen 150x28+440+514 "注册新账号"
expect_text login-screen 130x28+630+514 "忘记密码"
expect_text login-screen 1180x28+0+730 "客户支持"
expect_text login-screen 1180x28+0+730 "官网"
expect_text login-screen 1180x30+0+150 "PLUGINHUB"

# A second launch in the same session hands over to the running hub and ends at once.
timeout 20 "$app_binary" > "$work/second.log" 2>&1 || fail "the second launch did not end well: $(cat "$work/second.log")"
kill -0 "$app_pid" 2>/dev/null || fail "the first hub quit when a second was launched"
windows=$(xdotool search --onlyvisible --name "Orvik" 2>/dev/null | wc -l)
[ "$windows" = 1 ] || fail "$windows hub windows after a second launch"

echo "login screen: ok"
