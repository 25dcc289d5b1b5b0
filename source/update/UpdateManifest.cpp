/*
 * Reads the JSON update manifest: a top-level "version" plus per-platform fields "<platform>",
 * "_sha256", "_sig" and "_size", gathered into the seal that runUpdateCheck then checks.
 */
#include "UpdateManifest.h"

#include "../service/ReplyJson.h"

namespace hubupdate
{
    namespace
    {
        juce::String textOf (const juce::var& value)
        {
            return value.isString() ? value.toString() : juce::String();
        }

        bool isUsableVersion (const juce::String& version)
        {
            // An empty version reads a null character at index 0, which fails isDigit, so it is
            // refused.
            return version.length() <= 32 && juce::CharacterFunctions::isDigit (version[0])
                && version.containsOnly ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-+");
        }
    }

    std::optional<UpdateManifest> parseUpdateManifest (const juce::String& replyText, const juce::String& platformName)
    {
        const auto reply = parseReplyJson (replyText);
        auto* object = reply.getDynamicObject();

        // Only a JSON object is accepted; anything else gives no manifest.
        if (object == nullptr || reply.isArray())
            return std::nullopt;

        UpdateManifest manifest;
        manifest.version = textOf (object->getProperty ("version")).trim();

        if (! isUsableVersion (manifest.version))
            return std::nullopt;

        // Missing platform fields stay empty and are refused later by runUpdateCheck.
        manifest.packageUrl = textOf (object->getProperty (platformName));
        manifest.seal.platform = platformName;
        manifest.seal.version = manifest.version;
        manifest.seal.sha256 = textOf (object->getProperty (platformName + "_sha256"));
        manifest.seal.signature = textOf (object->getProperty (platformName + "_sig"));

        const auto size = object->getProperty (platformName + "_size");
        // Any size below -1 is raised to -1, the "no size" mark the check refuses.
        manifest.seal.size = juce::jmax ((juce::int64) -1, wholeNumberOr (size, -1));

        return manifest;
    }
}
