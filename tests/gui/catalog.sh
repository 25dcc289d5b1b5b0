#!/usr/bin/env bash
# After sign-in the list shows the software group, then the plugins; the first product
# is selected and shown, and a click selects another.
source "$(dirname "$0")/gui-lib.sh"

start_demo_session

sign_in demo "$(demo_password)"

# Rows at the opening size: the list starts at (24, 78); headers are 36 px, products 64 px.
list_x=24 list_y=78
row_top() { echo $((list_y + $1)); }
software_header=$(row_top 0)
first_product=$(row_top 36)
second_product=$(row_top 100)
plugin_header=$(row_top 228)

wait_for_screen catalog expect_text catalog "300x36+$((list_x))+$software_header" "大件软件"
expect_text catalog "300x36+$((list_x))+$plugin_header" "音频插件"
expect_text catalog "400x64+$((list_x + 70))+$first_product" "Marlow"
expect_text catalog "400x64+$((list_x + 70))+$((plugin_header + 36))" "Velvet"
expect_text catalog "420x24+$((list_x + 66))+$((first_product + 32))" "轻量多轨录音与编曲工作站"
# The third plugin is the first free one: its tag stands before the name.
expect_text catalog "60x22+$((list_x + 68))+$((plugin_header + 36 + 2 * 64 + 9))" "免费" light
expect_text catalog "200x24+620+382" "未安装"

# The first product is selected: warm fill and the orange mark; the next row is the even, soft one.
expect_pixel catalog $((list_x + 500)) $((first_product + 52)) FFF3E2
expect_pixel catalog $((list_x + 1)) $((first_product + 30)) F08A1D
expect_pixel catalog $((list_x + 500)) $((second_product + 52)) FAF8F2
expect_text catalog "420x40+626+270" "Marlow"

click_at $((list_x + 300)) $((second_product + 30))
wait_for_screen selected-second expect_pixel selected-second $((list_x + 500)) $((second_product + 52)) FFF3E2
expect_pixel selected-second $((list_x + 500)) $((first_product + 52)) FFFFFF

# A click on a group header selects nothing.
click_at $((list_x + 300)) $((plugin_header + 18))
sleep 0.5
screenshot header-click
expect_pixel header-click $((list_x + 500)) $((second_product + 52)) FFF3E2

echo "catalog: ok"
