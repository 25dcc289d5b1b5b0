/*
 * Holds the demo catalog as compile-time constant tables of products and news items and hands them
 * out as read-only spans. The arrays have static storage in an anonymous namespace, so the
 * returned spans stay valid for the whole program. Every text field points at a string literal.
 * runDemoSetup walks demoProducts in array order to create products and their packages, and walks
 * demoNews to add the news entries.
 */
#include "demodata/DemoCatalog.h"

#include <array>

namespace hubservice
{

namespace
{
// These are short aliases for the kind column of the product table below. In that table, installer
// selects a plain installer file instead of a zip. hasLinuxPackage false (tape-echo) means only a
// mac package is made. largePercent 0 means a small payload; a value such as 67 means 67% of the
// configured large size.
constexpr auto plugin = ProductKind::plugin;
constexpr auto software = ProductKind::software;

// clang-format off
constexpr std::array<DemoProduct, 13> products {{
    //  id               name              desc                                         kind      free   version  bundle             linux  inst.  clap   lv2    nested large%
    { "marlow",        "Marlow",           "轻量多轨录音与编曲工作站，开箱即用",            software, false, "2.1.0", "Marlow",          true,  false, false, false, false, 67 },
    { "stagebox",      "Orvik StageVoice", "现场人声处理与耳返监听工具",                    software, false, "1.5.0", "OrvikStageVoice", true,  true,  false, false, false, 0 },
    { "mixbench",      "Orvik SoundBench", "混音参考与声学测量工作台",                      software, false, "3.0.2", "OrvikSoundBench", true,  false, false, false, false, 100 },
    { "velvet-comp",   "Velvet Comp",      "温暖顺滑的光电式压缩器，让人声和鼓组更紧凑",      plugin,   false, "1.4.2", "Velvet Comp",     true,  false, false, false, false, 0 },
    { "glass-verb",    "Glass Verb",       "通透明亮的算法混响，适合人声与钢琴",              plugin,   false, "2.0.1", "Glass Verb",      true,  false, true,  false, false, 50 },
    { "tape-echo",     "Tape Echo",        "模拟磁带延迟，带抖动与饱和",                    plugin,   true,  "1.2.0", "Tape Echo",       false, false, false, false, false, 0 },
    { "air-eq",        "Air EQ",           "高频空气感均衡器，一键提亮",                    plugin,   true,  "1.0.3", "Air EQ",          true,  false, true,  false, false, 0 },
    { "punch-gate",    "Punch Gate",       "快速噪声门，收紧鼓组尾音",                      plugin,   true,  "1.1.0", "Punch Gate",      true,  false, false, true,  false, 0 },
    { "warm-drive",    "Warm Drive",       "电子管风格的饱和与失真",                        plugin,   false, "0.9.5", "Warm Drive",      true,  false, false, false, false, 0 },
    { "wide-stage",    "Wide Stage",       "立体声扩展与声像控制",                          plugin,   true,  "1.3.1", "Wide Stage",      true,  false, true,  true,  false, 0 },
    { "soft-deesser",  "Soft De-Esser",    "柔和自然的齿音消除器",                          plugin,   true,  "1.0.0", "Soft De-Esser",   true,  false, false, false, false, 0 },
    { "brick-limiter", "Brick Limiter",    "透明的砖墙限幅器，母带处理的最后一级",            plugin,   true,  "2.2.0", "Brick Limiter",   true,  false, false, false, true,  0 },
    { "chorus-70",     "Chorus 70",        "七十年代风格的温暖合唱效果",                    plugin,   true,  "1.0.0", "Chorus 70",       true,  false, false, true,  false, 0 },
}};

// Each action is either "promo" or "product:" plus an id from the product table, which are the two
// forms isNewsAction accepts. Each type is one of the three values isNewsType accepts. The items
// are added to the store in this order.
constexpr std::array<DemoNewsItem, 6> news {{
    { "promo",  "夏季特惠：付费插件七折",     "Velvet Comp、Glass Verb 等付费插件限时七折，点击查看详情", "promo",                "2025-06-20T09:00:00Z" },
    { "update", "Velvet Comp 1.4.2 已发布",   "修复自动化抖动，降低 CPU 占用",                            "product:velvet-comp",  "2025-06-18T10:30:00Z" },
    { "new",    "全新插件 Chorus 70 上线",    "七十年代经典合唱声音，免费下载",                            "product:chorus-70",    "2025-06-15T08:00:00Z" },
    { "update", "Orvik SoundBench 3.0.2",     "新增房间校正测量与参考曲线",                                "product:mixbench",     "2025-06-10T14:00:00Z" },
    { "new",    "Marlow 2.1 发布",            "更快的多轨录音，支持更多音频接口",                          "product:marlow",       "2025-06-05T12:00:00Z" },
    { "promo",  "新用户专享",                 "注册即送 Glass Verb 试用授权",                              "promo",                "2025-06-01T08:00:00Z" },
}};
// clang-format on
} // namespace

std::span<const DemoProduct> demoProducts()
{
    // The std::array converts implicitly to a span over all 13 entries without copying them.
    return products;
}

std::span<const DemoNewsItem> demoNews()
{
    // This returns a span over the six news entries in table order.
    return news;
}

} // namespace hubservice
