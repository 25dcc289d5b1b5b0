/*
 * Resolves the hub's own folders from the platform table and guards them with POSIX ownership
 * checks and flock locks. ensurePrivateFolder vets a private folder for hubTempFolder and
 * hubSessionFolder, the latter falling back to the former. PlacementLock holds an exclusive flock
 * on a per-target lock file while the object lives; ScratchFolder holds one on its folder's own
 * descriptor, which removeIfUnheld tests from outside before removing. A lock goes with its
 * descriptor, so each destructor's close releases it.
 */
#include "HubFolders.h"

#include "FileTree.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

    // EEXIST is accepted because the checks below decide whether the existing entry will do.
    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return juce::Result::fail ("cannot create " + folder.getFullPathName() + ": " + juce::String (std::strerror (errno)));

    struct stat info {};
    // lstat, so a link to a folder shows as a link and fails the directory test.
    if (::lstat (path, &info) != 0)
        return juce::Result::fail ("cannot inspect " + folder.getFullPathName());

    if (! S_ISDIR (info.st_mode))
        return juce::Result::fail (folder.getFullPathName() + " is not a real directory");

    // A folder another user made first is refused even if its mode is 0700.
    if (info.st_uid != ::geteuid())
        return juce::Result::fail (folder.getFullPathName() + " belongs to another user");

    // e.g. 0755 is cut to 0700; a folder already at 0700 gets no chmod.
    if ((info.st_mode & 0077) != 0 && ::chmod (path, 0700) != 0)
        return juce::Result::fail ("cannot restrict " + folder.getFullPathName());

    return juce::Result::ok();
}

juce::File hubTempFolder()
{
    if (! currentPlatform().privateTempFolder)
        return juce::File::getSpecialLocation (juce::File::tempDirectory);

    // The user id keeps users apart, e.g. uid 1000 gets orvikhub-1000 inside the temp root.
    auto folder = PlatformRoots::forCurrentUser().temp.getChildFile ("orvikhub-" + juce::String ((int) ::geteuid()));
    return ensurePrivateFolder (folder).wasOk() ? folder : juce::File();
}

juce::File hubSessionFolder()
{
    const auto runtime = PlatformRoots::forCurrentUser().runtime;

    // The runtime root is empty when XDG_RUNTIME_DIR was unset or not absolute.
    if (runtime != juce::File())
    {
        const auto folder = runtime.getChildFile ("OrvikHub");

        if (ensurePrivateFolder (folder).wasOk())
            return folder;
    }

    return hubTempFolder();
}

namespace
{
    int openLockFile (const juce::File& lockFolder, const juce::File& target)
    {
        if (lockFolder == juce::File())
            return -1;

        // A 64-bit hash of the full path, so the same path text maps to the same lock file in
        // every process; two different spellings of one folder get different locks.
        const auto name = "orvikhub-place-" + juce::String::toHexString (target.getFullPathName().hashCode64()) + ".lock";
        return ::open (lockFolder.getChildFile (name).getFullPathName().toRawUTF8(),
                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }

    bool lockNow (int descriptor)
    {
        // LOCK_NB fails at once with EWOULDBLOCK instead of waiting.
        return ::flock (descriptor, LOCK_EX | LOCK_NB) == 0;
    }
}

std::unique_ptr<PlacementLock> PlacementLock::acquire (const juce::File& lockFolder, const juce::File& target,
                                                       const std::function<bool()>& shouldStop)
{
    const int descriptor = openLockFile (lockFolder, target);
    if (descriptor < 0)
        return nullptr;

    // Polled rather than blocking, so that a stop is seen while another install holds it.
    for (;;)
    {
        if (lockNow (descriptor))
            return std::unique_ptr<PlacementLock> (new PlacementLock (descriptor));

        // Any error other than a held lock or an interruption ends the wait, as does a stop.
        if ((errno != EWOULDBLOCK && errno != EINTR) || (shouldStop && shouldStop()))
            break;

        // 50 ms between tries bounds how late a stop is seen.
        juce::Thread::sleep (50);
    }

    ::close (descriptor);
    return nullptr;
}

std::unique_ptr<PlacementLock> PlacementLock::tryAcquire (const juce::File& lockFolder, const juce::File& target)
{
    const int descriptor = openLockFile (lockFolder, target);
    if (descriptor < 0)
        return nullptr;

    if (! lockNow (descriptor))
    {
        ::close (descriptor);
        return nullptr;
    }

    return std::unique_ptr<PlacementLock> (new PlacementLock (descriptor));
}

PlacementLock::~PlacementLock()
{
    ::close (descriptor); // releases the lock
}

std::unique_ptr<ScratchFolder> ScratchFolder::create (const juce::File& parent, const juce::String& prefix)
{
    if (parent == juce::File())
        return nullptr;

    // mkdtemp fills in the trailing XXXXXX in place and creates the folder with mode 0700.
    auto pattern = (parent.getChildFile (prefix).getFullPathName() + "XXXXXX").toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return nullptr;

    const juce::File folder (juce::String::fromUTF8 (pattern.c_str()));
    // The lock sits on the folder's own descriptor, so it lasts exactly while that descriptor is
    // open.
    const int descriptor = ::open (pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);

    if (descriptor < 0 || ! lockNow (descriptor))
    {
        if (descriptor >= 0)
            ::close (descriptor);
        // A folder that can't be opened or locked is removed rather than left unguarded.
        filetree::removeTree (folder);
        return nullptr;
    }

    return std::unique_ptr<ScratchFolder> (new ScratchFolder (folder, descriptor));
}

ScratchFolder::~ScratchFolder()
{
    // Removed before the close, so the folder stays locked while it goes and no cleanup races it.
    filetree::removeTree (path);
    ::close (descriptor);
}

bool ScratchFolder::removeIfUnheld (const juce::File& folder, const std::function<bool()>& shouldStop)
{
    const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false;

    const bool unheld = lockNow (descriptor);
    // The lock stays held during removal, so a second cleanup of the same folder sees it held and
    // leaves it.
    const bool removed = unheld && filetree::removeTree (folder, shouldStop);
    ::close (descriptor);
    return removed;
}
