#pragma once

#include "core/Store.h"

#include <span>
#include <string>

namespace hubservice
{

/** One product of the demo catalog and how its generated packages look. */
struct DemoProduct
{
    const char* id;
    const char* name;
    const char* desc;
    ProductKind kind;
    bool free;
    const char* version;
    const char* bundle;      // bundle base name: "Velvet Comp" -> "Velvet Comp.vst3"; "Marlow" -> "Marlow.app"
    bool hasLinuxPackage;
    bool installer;          // shipped as a plain installer file instead of a zip
    bool linuxClap;          // Linux package also carries "<bundle>.clap"
    bool linuxLv2;           // Linux package also carries "<bundle>.lv2/"
    bool nested;             // bundles sit one folder below the archive's top
    int largePercent;        // 0: small; else this share of the configured large package size
};

struct DemoNewsItem
{
    const char* type;
    const char* title;
    const char* body;
    const char* action;
    const char* ts;
};

/** The 13 products whose pictures the hub carries, in catalog order. */
std::span<const DemoProduct> demoProducts();
std::span<const DemoNewsItem> demoNews();

/** The demo hub update bundle's name, which the hub's update step expects: "OrvikPluginHub". */
inline constexpr const char* hubBundleName = "OrvikPluginHub";

} // namespace hubservice
