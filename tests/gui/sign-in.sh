#!/usr/bin/env bash
# Signing in against the real hub service: a wrong password shows the service's text,
# the right one the signed-in header; log-out and a remembered login across a restart.
source "$(dirname "$0")/gui-lib.sh"

start_demo_session

account=demo
secret=$(demo_password)

sign_in "$account" "wrong-$secret"
wait_for_screen wrong-password expect_text wrong-password 380x24+400+485 "账号或密码错误"
[ "$(pixels_near wrong-password 380x18+400+488 D9534F 20%)" -gt 20 ] || fail "the error text is not red"

click_at "${remember_box[@]}"
sign_in "$account" "$secret"
wait_for_screen signed-in expect_text signed-in 200x64+872+0 "demo"
expect_text signed-in 150x30+920+16 "账号"
expect_text signed-in 250x40+20+12 "软件管理器"
expect_text signed-in 80x30+800+16 "动态"
expect_text signed-in 80x30+1075+16 "退出"
expect_pixel signed-in 500 64 E7E2D6

saved="$HOME/.config/OrvikHub/login.save"
[ -f "$saved" ] || fail "no login.save after a remembered login"
[ "$(stat -c %a "$saved")" = 600 ] || fail "login.save is readable by others: $(stat -c %a "$saved")"
[ "$(od -An -c "$saved" | tr -d ' ')" = 'demo\r\n' ] || fail "login.save holds more than the account: $(od -c "$saved")"
grep -rq -- "$secret" "$HOME" && fail "the password is stored in the clear under the home folder"
# The store is written on its own queue after the screen switched: give it a moment.
stored=""
for _ in $(seq 50); do
    stored=$(secret-tool lookup service OrvikHub account "$account" 2>/dev/null || true)
    [ "$stored" = "$secret" ] && break
    sleep 0.1
done
[ "$stored" = "$secret" ] || fail "the password store does not hold the remembered password"

click_at "${logout_button[@]}"
wait_for_screen logged-out expect_text logged-out 380x24+400+485 "已退出登录"

stop_app
start_app
wait_for_screen restored expect_text restored 312x46+434+242 "demo"
[ "$(pixels_near restored 280x30+444+338 2B2B26 20%)" -gt 20 ] || fail "the remembered password was not restored"
[ "$(pixels_near restored 22x22+434+388 F08A1D 20%)" -gt 5 ] || fail "the remember toggle is not on after a restart"

echo "sign-in: ok"
