#!/usr/bin/env bash
# After sign-in "动态" opens the news pop-up with the service's cards; a card that names a
# product selects it in the list and closes the pop-up; the footer tells the refresh time.
source "$(dirname "$0")/gui-lib.sh"

start_demo_session

sign_in demo "$(demo_password)"
wait_for_screen news-catalog expect_text news-catalog "300x36+24+78" "大件软件"

# At the opening size: "动态" at (802, 0, 70, 64); the pop-up at (706, 68, 450, 420) with its
# viewport at (718, 108), 426 px wide less its 8-px scroll bar; cards in 86-px slots,
# starting 6 px into the slot.
news_button=(837 32)
view_x=718 view_y=108 page_w=418
card_top() { echo $((view_y + 86 * $1 + 6)); }

click_at "${news_button[@]}"
wait_for_screen news-pop expect_text news-pop "300x26+722+72" "动态"

# The demo feed, newest first: promo, update, new, update, new, promo.
expect_text news-pop "320x24+$((view_x + 84))+$(( $(card_top 0) + 10 ))" "夏季特惠"
expect_text news-pop "320x24+$((view_x + 84))+$(( $(card_top 1) + 10 ))" "VelvetComp"
expect_text news-pop "270x24+$((view_x + 84))+$(( $(card_top 2) + 10 ))" "全新插件"
expect_text news-pop "320x24+$((view_x + 84))+$(( $(card_top 3) + 10 ))" "SoundBench"

# Badges: red "惠", blue "更", orange "新" with the red NEW pill.
expect_pixel news-pop $((view_x + 14)) $(( $(card_top 0) + 37 )) E05656
expect_pixel news-pop $((view_x + 14)) $(( $(card_top 1) + 37 )) 3F7FB9
expect_pixel news-pop $((view_x + 14)) $(( $(card_top 2) + 37 )) F08A1D
[ "$(pixels_near news-pop "54x18+$((view_x + page_w - 70))+$(( $(card_top 2) + 12 ))" E02020 10%)" -gt 200 ] \
    || fail "no NEW pill on the card of type new"
[ "$(pixels_near news-pop "54x18+$((view_x + page_w - 70))+$(( $(card_top 1) + 12 ))" E02020 10%)" -eq 0 ] \
    || fail "a NEW pill on a card of another type"

# "Orvik SoundBench 3.0.2" names the third software product (its row from y 242): it is
# selected instead of the first one and shown in the detail panel.
click_at 900 $(( $(card_top 3) + 37 ))
wait_for_screen news-selected expect_pixel news-selected 524 294 FFF3E2
expect_pixel news-selected 524 166 FFFFFF
expect_text news-selected "420x40+626+270" "SoundBench"
[ "$(pixel news-selected 1100 72)" != FFFFFF ] || fail "the news pop-up is still open"

# Opened again and scrolled to its end: the footer with the refresh time.
click_at "${news_button[@]}"
for _ in $(seq 1 12); do
    xdotool mousemove $((win_x + 900)) $((win_y + 300)) click 5
done
sleep 0.5
wait_for_screen news-footer expect_text news-footer "330x22+$((view_x + 96))+$((view_y + 334 - 21))" "自动刷新"
footer=$(ocr news-footer "330x22+$((view_x + 96))+$((view_y + 334 - 21))")
[[ "$footer" =~ [0-9][0-9]:[0-9][0-9] ]] || fail "no refresh time in the footer: \"$footer\""

echo "news: ok"
