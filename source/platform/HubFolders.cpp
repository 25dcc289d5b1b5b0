#include "HubFolders.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

juce::File hubDataFolder()
{
    return resolve (currentPlatform().hubDataFolder, PlatformRoots::forCurrentUser());
}

juce::File requestLogFile()
{
    return resolve (currentPlatform().logFile, PlatformRoots::forCurrentUser());
}

juce::Result ensurePrivateFolder (const juce::File& folder)
{
    auto path = folder.getFullPathName().toRawUTF8();

    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return juce::Result::fail ("cannot create " + folder.getFullPathName() + ": " + juce::String (std::strerror (errno)));

    struct stat info {};
    if (::lstat (path, &info) != 0)
        return juce::Result::fail ("cannot inspect " + folder.getFullPathName());

    if (! S_ISDIR (info.st_mode))
        return juce::Result::fail (folder.getFullPathName() + " is not a real directory");

    if (info.st_uid != ::geteuid())
        return juce::Result::fail (folder.getFullPathName() + " belongs to another user");

    if ((info.st_mode & 0077) != 0 && ::chmod (path, 0700) != 0)
        return juce::Result::fail ("cannot restrict " + folder.getFullPathName());

    return juce::Result::ok();
}

juce::File hubTempFolder()
{
    if (! currentPlatform().privateTempFolder)
        return juce::File::getSpecialLocation (juce::File::tempDirectory);

    auto folder = PlatformRoots::forCurrentUser().temp.getChildFile ("orvikhub-" + juce::String ((int) ::geteuid()));
    return ensurePrivateFolder (folder).wasOk() ? folder : juce::File();
}

juce::File hubSessionFolder()
{
    const auto runtime = PlatformRoots::forCurrentUser().runtime;

    if (runtime != juce::File())
    {
        const auto folder = runtime.getChildFile ("OrvikHub");

        if (ensurePrivateFolder (folder).wasOk())
            return folder;
    }

    return hubTempFolder();
}
