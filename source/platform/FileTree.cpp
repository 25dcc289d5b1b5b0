#include "FileTree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#if JUCE_LINUX
 #include <sys/sendfile.h>
#endif

namespace filetree
{

namespace
{
    // Small enough that a stop is seen within a fraction of a second even on a slow disk.
    constexpr juce::int64 copyChunk = juce::int64 (4) << 20;

    constexpr const char* stagingSuffix = ".partial";

    bool stopped (const StopCheck& shouldStop)
    {
        return shouldStop && shouldStop();
    }

    bool isDiskFull (int error)
    {
        return error == ENOSPC || error == EDQUOT;
    }

    juce::Result failure (const juce::String& what, const juce::File& path, int error)
    {
        if (isDiskFull (error))
            return juce::Result::fail (diskFullText());

        return juce::Result::fail (what + " " + path.getFullPathName() + ": " + juce::String (std::strerror (error)));
    }

    juce::Result errnoFailure (int error)
    {
        return juce::Result::fail (isDiskFull (error) ? diskFullText() : juce::String (std::strerror (error)));
    }

    juce::Result copyBytes (int from, int to, juce::int64 size, const StopCheck& shouldStop)
    {
        juce::int64 left = size;

       #if JUCE_LINUX
        while (left > 0)
        {
            if (stopped (shouldStop))
                return juce::Result::fail (stoppedText());

            const auto chunk = (size_t) juce::jmin (left, copyChunk);
            auto copied = copy_file_range (from, nullptr, to, nullptr, chunk, 0);
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
                copied = sendfile (to, from, nullptr, chunk);
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied <= 0)
                return copied == 0 ? juce::Result::fail ("the file got shorter while copying") : errnoFailure (errno);
            left -= copied;
        }
       #else
        juce::HeapBlock<char> buffer (1 << 20);
        while (left > 0)
        {
            if (stopped (shouldStop))
                return juce::Result::fail (stoppedText());

            auto got = ::read (from, buffer, (size_t) juce::jmin<juce::int64> (left, 1 << 20));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got == 0 ? juce::Result::fail ("the file got shorter while copying") : errnoFailure (errno);
            for (ssize_t done = 0; done < got;)
            {
                auto put = ::write (to, buffer + done, (size_t) (got - done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put < 0)
                    return errnoFailure (errno);
                done += put;
            }
            left -= got;
        }
       #endif
        return juce::Result::ok();
    }

    void copyTimes (const char* path, const struct stat& info)
    {
        const timespec times[2] = { info.st_atim, info.st_mtim };
        utimensat (AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
    }

    juce::Result copyFile (const juce::String& from, const juce::String& to, const struct stat& info, const StopCheck& shouldStop)
    {
        const int in = ::open (from.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (in < 0)
            return failure ("cannot read", juce::File (from), errno);

        const int out = ::open (to.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out < 0)
        {
            const int error = errno;
            ::close (in);
            return failure ("cannot create", juce::File (to), error);
        }

        auto result = copyBytes (in, out, info.st_size, shouldStop);

        if (result.wasOk() && fchmod (out, info.st_mode & 07777) != 0)
            result = failure ("cannot set the mode of", juce::File (to), errno);

        ::close (in);
        if (::close (out) != 0 && result.wasOk())
            result = failure ("cannot write", juce::File (to), errno);

        if (result.wasOk())
            copyTimes (to.toRawUTF8(), info);

        return result;
    }

    juce::Result copyLink (const juce::String& from, const juce::String& to, const struct stat& info)
    {
        juce::HeapBlock<char> target ((size_t) info.st_size + 2);
        const auto length = ::readlink (from.toRawUTF8(), target, (size_t) info.st_size + 1);

        if (length < 0 || length > info.st_size)
            return failure ("cannot read the link", juce::File (from), length < 0 ? errno : EIO);

        target[length] = 0;
        if (::symlink (target, to.toRawUTF8()) != 0)
            return failure ("cannot create the link", juce::File (to), errno);

        copyTimes (to.toRawUTF8(), info);
        return juce::Result::ok();
    }

    juce::Result copyEntry (const juce::String& from, const juce::String& to, const StopCheck& shouldStop)
    {
        if (stopped (shouldStop))
            return juce::Result::fail (stoppedText());

        struct stat info;
        if (::lstat (from.toRawUTF8(), &info) != 0)
            return failure ("cannot read", juce::File (from), errno);

        if (S_ISREG (info.st_mode))
            return copyFile (from, to, info, shouldStop);

        if (S_ISLNK (info.st_mode))
            return copyLink (from, to, info);

        if (! S_ISDIR (info.st_mode))
            return juce::Result::fail ("not a file, folder or link: " + from);

        if (::mkdir (to.toRawUTF8(), 0700) != 0)
            return failure ("cannot create", juce::File (to), errno);

        auto* folder = ::opendir (from.toRawUTF8());
        if (folder == nullptr)
            return failure ("cannot list", juce::File (from), errno);

        auto result = juce::Result::ok();

        while (auto* entry = ::readdir (folder))
        {
            if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                continue;

            const auto name = juce::String (juce::CharPointer_UTF8 (entry->d_name));
            result = copyEntry (from + "/" + name, to + "/" + name, shouldStop);

            if (result.failed())
                break;
        }

        ::closedir (folder);

        // The mode comes last, as with `cp -a`, so that a read-only folder can still be filled.
        if (result.wasOk() && ::chmod (to.toRawUTF8(), info.st_mode & 07777) != 0)
            result = failure ("cannot set the mode of", juce::File (to), errno);

        if (result.wasOk())
            copyTimes (to.toRawUTF8(), info);

        return result;
    }

    bool removeEntry (const juce::String& path, const StopCheck& shouldStop)
    {
        struct stat info;
        if (::lstat (path.toRawUTF8(), &info) != 0)
            return errno == ENOENT;

        if (! S_ISDIR (info.st_mode))
            return ::unlink (path.toRawUTF8()) == 0;

        // A folder without write or search permission can't be emptied.
        ::chmod (path.toRawUTF8(), 0700);

        bool ok = true;
        if (auto* folder = ::opendir (path.toRawUTF8()))
        {
            while (auto* entry = ::readdir (folder))
            {
                if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                    continue;

                if (stopped (shouldStop))
                {
                    ok = false;
                    break;
                }

                ok = removeEntry (path + "/" + juce::String (juce::CharPointer_UTF8 (entry->d_name)), shouldStop) && ok;
            }

            ::closedir (folder);
        }

        return ok && ::rmdir (path.toRawUTF8()) == 0;
    }

    int renameExchange (const juce::File& first, const juce::File& second)
    {
       #if JUCE_LINUX
        return ::renameat2 (AT_FDCWD, first.getFullPathName().toRawUTF8(),
                            AT_FDCWD, second.getFullPathName().toRawUTF8(), RENAME_EXCHANGE);
       #else
        errno = ENOSYS;
        return -1;
       #endif
    }

    int renameOver (const juce::File& from, const juce::File& to)
    {
        return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8());
    }

    juce::String randomTag()
    {
        // Each call its own generator: the process-wide juce::Random is not thread-safe.
        std::random_device device;
        return juce::String::toHexString ((juce::int64) device() << 32 | device()).paddedLeft ('0', 16);
    }
}

juce::String diskFullText()
{
    return juce::String::fromUTF8 ("磁盘空间不足");
}

juce::String stoppedText()
{
    return juce::String::fromUTF8 ("已取消");
}

bool isStagingName (const juce::String& fileName)
{
    return fileName.startsWith (stagingPrefix) && fileName.length() > juce::String (stagingPrefix).length();
}

juce::String stagedTargetName (const juce::String& fileName)
{
    if (! isStagingName (fileName))
        return {};

    // tag-random-name.partial now; tag-name from hubs that staged under the bundle's own extension.
    auto rest = fileName.substring (juce::String (stagingPrefix).length()).fromFirstOccurrenceOf ("-", false, false);

    if (! rest.endsWith (stagingSuffix))
        return rest;

    rest = rest.dropLastCharacters (juce::String (stagingSuffix).length());
    return rest.fromFirstOccurrenceOf ("-", false, false);
}

juce::File stagingSibling (const juce::File& target, const juce::String& tag)
{
    for (;;)
    {
        auto sibling = target.getSiblingFile (juce::String (stagingPrefix) + tag + "-" + randomTag() + "-"
                                              + target.getFileName() + stagingSuffix);
        if (! existsNoFollow (sibling))
            return sibling;
    }
}

void clearStagingLeftover (const juce::File& leftover, const StopCheck& shouldStop)
{
    const auto name = leftover.getFileName();
    const auto target = leftover.getSiblingFile (stagedTargetName (name));
    const bool setAside = name.startsWith (juce::String (stagingPrefix) + "old-");

    if (setAside && target != leftover && ! existsNoFollow (target) && renameOver (leftover, target) == 0)
        return;

    removeTree (leftover, shouldStop);
}

void removeStagingLeftovers (const juce::File& target, const StopCheck& shouldStop)
{
    const auto siblings = target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false,
                                                                     juce::String (stagingPrefix) + "*",
                                                                     juce::File::FollowSymlinks::no);
    for (auto& sibling : siblings)
        if (stagedTargetName (sibling.getFileName()) == target.getFileName())
            clearStagingLeftover (sibling, shouldStop);
}

bool isLink (const juce::File& path)
{
    struct stat info;
    return ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

bool existsNoFollow (const juce::File& path)
{
    struct stat info;
    return ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0;
}

juce::Result createFolders (const juce::File& folder)
{
    if (folder.isDirectory())
        return juce::Result::ok();

    const auto parent = folder.getParentDirectory();
    if (parent == folder)
        return juce::Result::fail ("no folder at " + folder.getFullPathName());

    if (auto made = createFolders (parent); made.failed())
        return made;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || (errno == EEXIST && folder.isDirectory()))
        return juce::Result::ok();

    return failure ("cannot create", folder, errno);
}

bool removeTree (const juce::File& path, const StopCheck& shouldStop)
{
    return removeEntry (path.getFullPathName(), shouldStop);
}

juce::Result copyTreeExact (const juce::File& source, const juce::File& destination, const StopCheck& shouldStop)
{
    if (existsNoFollow (destination))
        return juce::Result::fail ("already exists: " + destination.getFullPathName());

    auto result = copyEntry (source.getFullPathName(), destination.getFullPathName(), shouldStop);

    if (result.failed())
        removeTree (destination);

    return result;
}

juce::Result moveTree (const juce::File& source, const juce::File& destination, const StopCheck& shouldStop)
{
    if (existsNoFollow (destination))
        return juce::Result::fail ("already exists: " + destination.getFullPathName());

    if (renameOver (source, destination) == 0)
        return juce::Result::ok();

    if (errno != EXDEV)
        return failure ("cannot move", source, errno);

    auto result = copyTreeExact (source, destination, shouldStop);
    if (result.wasOk())
        removeTree (source);
    return result;
}

juce::Result replaceWith (const juce::File& staged, const juce::File& target, const StopCheck& shouldStop)
{
    if (! existsNoFollow (target))
        return renameOver (staged, target) == 0 ? juce::Result::ok() : failure ("cannot rename", staged, errno);

    if (renameExchange (staged, target) == 0)
    {
        removeTree (staged, shouldStop); // now the previous tree
        return juce::Result::ok();
    }

    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return failure ("cannot swap in", staged, errno);

    const auto aside = stagingSibling (target, "old");

    if (renameOver (target, aside) != 0)
        return failure ("cannot move aside", target, errno);

    if (renameOver (staged, target) != 0)
    {
        const int error = errno;
        renameOver (aside, target);
        return failure ("cannot rename", staged, error);
    }

    removeTree (aside, shouldStop);
    return juce::Result::ok();
}

} // namespace filetree
