/*
 * Builds the demo packages on disk. These are zips laid out like plugin or application bundles for
 * mac or Linux, or plain installer files. writeDemoPackage chooses the layout from the product's
 * flags. The helpers add directories, small text files (Info.plist, moduleinfo.json, launcher
 * scripts) and generated payloads to a ZipWriter, and finish completes the archive. Payload bytes
 * come from a Payload seeded with a string built from product id, platform, version and role, so
 * each binary gets its own seed. writeDemoHubUpdate reuses the application layout for the hub's
 * own update zip.
 */
#include "demodata/DemoPackages.h"

#include "demodata/Payload.h"
#include "demodata/ZipWriter.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace hubservice
{

namespace
{
namespace fs = std::filesystem;

// Binaries default to 64 KiB. The installer payload of 512 KiB is written in exactly 8 blocks of
// 64 KiB.
constexpr std::uint64_t smallBinaryBytes = 64 * 1024;
constexpr std::uint64_t installerPayloadBytes = 512 * 1024;

// packageType is "BNDL" for plugin bundles and "APPL" for applications, matching the PkgInfo file
// written beside the plist.
std::string infoPlist (const std::string& name, const std::string& identifier, const std::string& version,
                       const std::string& executable, const char* packageType)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "  <key>CFBundleName</key><string>" + name + "</string>\n"
           "  <key>CFBundleIdentifier</key><string>" + identifier + "</string>\n"
           "  <key>CFBundleShortVersionString</key><string>" + version + "</string>\n"
           "  <key>CFBundleVersion</key><string>" + version + "</string>\n"
           "  <key>CFBundleExecutable</key><string>" + executable + "</string>\n"
           "  <key>CFBundlePackageType</key><string>" + packageType + "</string>\n"
           "</dict>\n</plist>\n";
}

std::string moduleInfo (const DemoProduct& p)
{
    return std::string ("{\n  \"Name\": \"") + p.name + "\",\n  \"Version\": \"" + p.version
           + "\",\n  \"Factory Info\": { \"Vendor\": \"Orvik\", \"URL\": \"\", \"E-Mail\": \"\" },\n"
             "  \"Classes\": [ { \"Name\": \"" + p.name + "\", \"Category\": \"Audio Module Class\", \"Sub Categories\": [ \"Fx\" ] } ]\n}\n";
}

// The launcher serves as an application's executable and, with "exit 0" appended, as the head of
// the Linux installer.
std::string launcher (const std::string& name, const std::string& version)
{
    return "#!/bin/sh\necho '" + name + " " + version + " (Orvik demo build)'\n";
}

std::string identifierOf (const DemoProduct& p)
{
    return std::string ("com.orvik.") + p.id;
}

// Example: with large_package_kib 1024, largeBytes is 1,048,576, and largePercent 67 gives
// 1,048,576 * 67 / 100 = 702,545 after integer division. The multiplication comes first so the
// percentage is not truncated to zero.
std::uint64_t payloadSize (const DemoProduct& p, std::uint64_t largeBytes, std::uint64_t otherwise)
{
    return p.largePercent > 0 ? largeBytes * static_cast<std::uint64_t> (p.largePercent) / 100 : otherwise;
}

// The callback lets ZipWriter request n bytes of the file at any offset, and Payload fills them
// from the seed.
void addPayload (ZipWriter& zip, const std::string& name, const std::string& seed, std::uint64_t size, bool executable)
{
    const Payload payload (seed);
    zip.addGenerated (name, size, [&payload] (unsigned char* out, std::size_t n, std::uint64_t offset) { payload.fill (out, n, offset); },
                      executable);
}

// Entries are added in the order given, so each parent folder is listed before its children.
void addDirectories (ZipWriter& zip, const std::vector<std::string>& folders)
{
    for (const auto& f : folders)
        zip.addDirectory (f);
}

void writePlugin (ZipWriter& zip, const DemoProduct& p, const std::string& platform, std::uint64_t largeBytes)
{
    // Nested products put everything under "<name> <version>/", for example "Brick Limiter
    // 2.2.0/Brick Limiter.vst3/".
    const std::string top = p.nested ? std::string (p.name) + " " + p.version + "/" : std::string();
    const std::string name = p.bundle;
    const std::string vst3 = top + name + ".vst3/";
    // Only the VST3 binary takes the large size; the AU, CLAP and LV2 binaries are always 64 KiB.
    const auto binarySize = payloadSize (p, largeBytes, smallBinaryBytes);
    // Example seed: "glass-verb/linux/2.0.1". A per-format suffix is added to it so each binary
    // gets different bytes.
    const std::string seed = std::string (p.id) + "/" + platform + "/" + p.version;

    if (! top.empty())
        zip.addDirectory (top);

    // Any platform other than "mac" gets the Linux layout below.
    if (platform == "mac")
    {
        addDirectories (zip, { vst3, vst3 + "Contents/", vst3 + "Contents/MacOS/", vst3 + "Contents/Resources/" });
        zip.addFile (vst3 + "Contents/Info.plist", infoPlist (name, identifierOf (p) + ".vst3", p.version, name, "BNDL"));
        zip.addFile (vst3 + "Contents/PkgInfo", "BNDL????");
        zip.addFile (vst3 + "Contents/Resources/moduleinfo.json", moduleInfo (p));
        addPayload (zip, vst3 + "Contents/MacOS/" + name, seed + "/vst3", binarySize, true);

        const std::string au = top + name + ".component/";
        addDirectories (zip, { au, au + "Contents/", au + "Contents/MacOS/" });
        zip.addFile (au + "Contents/Info.plist", infoPlist (name, identifierOf (p) + ".component", p.version, name, "BNDL"));
        addPayload (zip, au + "Contents/MacOS/" + name, seed + "/au", smallBinaryBytes, true);
        // AU components exist only on mac, so the Linux branch is skipped.
        return;
    }

    // The Linux VST3 keeps its shared object under the x86_64-linux architecture folder and
    // carries no Info.plist or PkgInfo.
    addDirectories (zip, { vst3, vst3 + "Contents/", vst3 + "Contents/x86_64-linux/", vst3 + "Contents/Resources/" });
    zip.addFile (vst3 + "Contents/Resources/moduleinfo.json", moduleInfo (p));
    addPayload (zip, vst3 + "Contents/x86_64-linux/" + name + ".so", seed + "/vst3", binarySize, true);

    if (p.linuxClap)
    {
        const std::string clap = top + name + ".clap/";
        addDirectories (zip, { clap, clap + "Contents/", clap + "Contents/x86_64-linux/" });
        addPayload (zip, clap + "Contents/x86_64-linux/" + name + ".so", seed + "/clap", smallBinaryBytes, true);
    }
    if (p.linuxLv2)
    {
        const std::string lv2 = top + name + ".lv2/";
        zip.addDirectory (lv2);
        // The manifest names the plugin by a URN built from the product id and points at the .so
        // file beside it.
        zip.addFile (lv2 + "manifest.ttl", std::string ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:orvik:") + p.id
                                               + "> a lv2:Plugin ; lv2:binary <" + name + ".so> .\n");
        addPayload (zip, lv2 + name + ".so", seed + "/lv2", smallBinaryBytes, true);
    }
}

void writeApp (ZipWriter& zip, const std::string& platform, const std::string& bundle, const std::string& displayName,
               const std::string& identifier, const std::string& version, const std::string& seed, std::uint64_t payloadBytes)
{
    // The hub looks for a bundle's executable in Contents/MacOS on mac and Contents/Linux on Linux.
    const std::string app = bundle + ".app/";
    const std::string executables = app + (platform == "mac" ? "Contents/MacOS/" : "Contents/Linux/");
    addDirectories (zip, { app, app + "Contents/", executables, app + "Contents/Resources/" });
    zip.addFile (app + "Contents/Info.plist", infoPlist (displayName, identifier, version, bundle, "APPL"));
    zip.addFile (app + "Contents/PkgInfo", "APPL????");
    // The executable flag is set, and the file name equals CFBundleExecutable in the plist, which
    // is the bundle name.
    zip.addFile (executables + bundle, launcher (displayName, version), true);
    // This filler resource is not executable; it carries the sized payload that makes an
    // application large or small.
    addPayload (zip, app + "Contents/Resources/" + bundle + ".dat", seed, payloadBytes, false);
}

fs::path writeInstaller (const fs::path& folder, const DemoProduct& p, const std::string& platform)
{
    // Installers are written straight into folder, unzipped, for example "stagebox.pkg" or
    // "stagebox.run".
    const auto file = folder / (std::string (p.id) + (platform == "mac" ? ".pkg" : ".run"));
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    // The Linux header is a shell script ending in "exit 0", so the shell stops before reaching
    // the binary bytes that follow it.
    const std::string header = platform == "mac"
                                   ? std::string ("Orvik demo installer package: ") + p.name + " " + p.version + "\n"
                                   : launcher (std::string (p.name) + " installer", p.version) + "exit 0\n";
    out << header;

    const Payload payload (std::string (p.id) + "/" + platform + "/installer");
    std::vector<unsigned char> buffer (1 << 16);
    // done advances by the buffer size, so fill receives offsets 0, 65536 and so on up to 458752.
    for (std::uint64_t done = 0; done < installerPayloadBytes; done += buffer.size())
    {
        payload.fill (buffer.data(), buffer.size(), done);
        out.write (reinterpret_cast<const char*> (buffer.data()), static_cast<std::streamsize> (buffer.size()));
    }
    // Closing flushes the stream, so the single check afterwards covers the open, every write and
    // the final flush.
    out.close();
    if (! out)
        throw std::runtime_error ("cannot write " + file.string());
    return file;
}
} // namespace

fs::path writeDemoPackage (const fs::path& folder, const DemoProduct& p, const std::string& platform, std::uint64_t largeBytes)
{
    // The installer flag takes precedence over the product kind, and largeBytes is not used on
    // this path.
    if (p.installer)
        return writeInstaller (folder, p, platform);

    // Example: "velvet-comp-mac.zip".
    const auto file = folder / (std::string (p.id) + "-" + platform + ".zip");
    ZipWriter zip (file);
    if (p.kind == ProductKind::plugin)
        writePlugin (zip, p, platform, largeBytes);
    else
        writeApp (zip, platform, p.bundle, p.name, identifierOf (p), p.version, std::string (p.id) + "/" + platform + "/app",
                  payloadSize (p, largeBytes, smallBinaryBytes));
    // finish completes the archive before its path is handed back for publishing.
    zip.finish();
    return file;
}

fs::path writeDemoHubUpdate (const fs::path& folder, const std::string& version, const std::string& platform)
{
    // There is one zip per platform, and its name does not include the version.
    const auto file = folder / ("orvikhub-update-" + platform + ".zip");
    ZipWriter zip (file);
    // The display name, identifier and bundle name are fixed; only the version and the
    // version-based seed change between releases.
    writeApp (zip, platform, hubBundleName, "Orvik 软件管理器", "com.orvik.pluginhub", version, "hub/" + platform + "/" + version, smallBinaryBytes);
    zip.finish();
    return file;
}

} // namespace hubservice
