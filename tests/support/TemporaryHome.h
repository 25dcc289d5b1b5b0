#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

/** Points HOME, the XDG folders and TMPDIR at a fresh temporary folder for the
    lifetime of the object, so a test never reads or writes the real user's files.
*/
class TemporaryHome
{
public:
    TemporaryHome()
        : root (juce::File::createTempFile ("orvik-home"))
    {
        root.createDirectory();
        set ("HOME", root);
        set ("XDG_CONFIG_HOME", root.getChildFile (".config"));
        set ("XDG_STATE_HOME", root.getChildFile (".local/state"));
        set ("XDG_DATA_HOME", root.getChildFile (".local/share"));
        set ("TMPDIR", root.getChildFile ("tmp"));
        root.getChildFile ("tmp").createDirectory();
    }

    ~TemporaryHome()
    {
        for (auto& [name, value] : saved)
        {
            if (value.has_value())
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }

        root.deleteRecursively();
    }

    const juce::File& folder() const noexcept { return root; }

private:
    void set (const char* name, const juce::File& value)
    {
        auto* old = std::getenv (name);
        saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
        ::setenv (name, value.getFullPathName().toRawUTF8(), 1);
    }

    juce::File root;
    std::map<std::string, std::optional<std::string>> saved;
};
