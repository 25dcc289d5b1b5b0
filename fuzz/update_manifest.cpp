// The update manifest and the signature check its seal goes through, with a test key pair
// whose secret half exists nowhere (the seed corpus holds one manifest it signed in the
// older form, over the digest alone, which must no longer pass).
#include "FuzzSupport.h"

#include "update/UpdateManifest.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using fuzzcheck::expect;

namespace
{
    // The package the seed manifest describes, and the key that signed its digest.
    constexpr const char* packageBytes = "orvik fuzz package\n";
    constexpr const char* testKeyHex = "0d7550754e0800a5d237eef5826035766b9b3e5a15868a940ab289958788e3b0";
    constexpr const char* otherKeyHex = "29e5833a915a6429a4e3a7948475c338ef436eb82be89c92f059704403db9d55";

    hubupdate::UpdatePublicKey keyFrom (const char* hex)
    {
        const auto key = hubupdate::parseUpdateKey (hex);
        expect (key.has_value(), "test key reads");
        return *key;
    }

    /** Written once per process; removed at exit. */
    struct PackageFile
    {
        PackageFile()
        {
            std::ofstream (path, std::ios::binary) << packageBytes;
        }

        ~PackageFile()
        {
            std::error_code ignored;
            std::filesystem::remove (path, ignored);
        }

        std::filesystem::path path = std::filesystem::temp_directory_path()
                                   / ("orvik-fuzz-package-" + std::to_string (::getpid()));
    };
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto testKey = keyFrom (testKeyHex);
    static const auto otherKey = keyFrom (otherKeyHex);
    static const PackageFile package;

    const auto manifest = hubupdate::parseUpdateManifest (fuzzsupport::replyText (data, size), "linux");

    if (! manifest.has_value())
        return 0;

    const auto& version = manifest->version;
    expect (version.length() <= 32 && juce::CharacterFunctions::isDigit (version[0])
                && version.containsOnly ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-+"),
            "a version fit for a file name");
    expect (manifest->seal.size >= -1, "a size or none");

    const auto& seal = manifest->seal;
    expect (seal.version == version, "the seal names the manifest's version");
    expect (! hubupdate::sealIsSigned (seal, otherKey), "no signature of a key nobody holds");

    const juce::File file (juce::String (package.path.c_str()));
    expect (hubupdate::verifyPackage (file, seal, std::nullopt, {}).failed(), "nothing verifies without a key");

    if (hubupdate::verifyPackage (file, seal, testKey, {}).wasOk())
        expect (hubupdate::sealIsSigned (seal, testKey) && seal.size == file.getSize(),
                "a package passes only with a signature over its own size and digest");

    return 0;
}
