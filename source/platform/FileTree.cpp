/*
 * Copies, moves, removes and swaps folder trees with POSIX calls that never follow symbolic links.
 * copyTreeExact and moveTree run the recursive copyEntry, which uses lstat to pick copyFile
 * (bytes, then mode, then times), copyLink or a folder walk. A failed copy is undone by removeTree
 * through the recursive removeEntry. replaceWith puts a staged tree in place of a target, by an
 * atomic exchange where the kernel offers one, else by two renames through a staging sibling.
 * Failures come back as a juce::Result naming the operation, the path and the system's error text.
 */
#include "FileTree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if JUCE_LINUX
 #include <sys/sendfile.h>
#endif

namespace filetree
{

namespace
{
    juce::Result failure (const juce::String& what, const juce::File& path, int error)
    {
        // The message reads verb, path, strerror text, e.g. "cannot read /a/b: No such file or
        // directory"; the error is passed in because callers may have to save errno before another
        // call changes it.
        return juce::Result::fail (what + " " + path.getFullPathName() + ": " + juce::String (std::strerror (error)));
    }

    // Copies exactly `size` bytes from the current offsets; reaching end of file early fails
    // instead of giving a short copy, so a file cut down during the copy is never taken as
    // complete.
    juce::Result copyBytes (int from, int to, juce::int64 size)
    {
        juce::int64 left = size;

       #if JUCE_LINUX
        while (left > 0)
        {
            // copy_file_range may copy fewer bytes than asked, so the loop runs until `left`
            // reaches zero.
            auto copied = copy_file_range (from, nullptr, to, nullptr, (size_t) left, 0);
            // These errors mean copy_file_range can't serve this pair of files (different file
            // systems, an older kernel, an unsupported file), so sendfile tries the same range and
            // its errno decides the rest.
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
                copied = sendfile (to, from, nullptr, (size_t) left);
            // An interrupted call copied nothing and is simply retried.
            if (copied < 0 && errno == EINTR)
                continue;
            // Zero means the source ended early; e.g. a 10 MB file truncated to 4 MB after lstat
            // yields 0 once the 4 MB are copied.
            if (copied <= 0)
                return juce::Result::fail (copied == 0 ? "the file got shorter while copying" : std::strerror (errno));
            left -= copied;
        }
       #else
        juce::HeapBlock<char> buffer (1 << 20);
        while (left > 0)
        {
            // Reads at most what is still owed, so a file that grew after lstat is copied only up
            // to its lstat size.
            auto got = ::read (from, buffer, (size_t) juce::jmin<juce::int64> (left, 1 << 20));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return juce::Result::fail (got == 0 ? "the file got shorter while copying" : std::strerror (errno));
            // write may take fewer bytes than given, so each block is written in pieces until all
            // `got` bytes are down.
            for (ssize_t done = 0; done < got;)
            {
                auto put = ::write (to, buffer + done, (size_t) (got - done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put < 0)
                    return juce::Result::fail (std::strerror (errno));
                done += put;
            }
            left -= got;
        }
       #endif
        return juce::Result::ok();
    }

    void copyTimes (const char* path, const struct stat& info)
    {
        // Both times come from the source's lstat; AT_SYMLINK_NOFOLLOW sets a link's own times
        // rather than its target's.
        const timespec times[2] = { info.st_atim, info.st_mtim };
        utimensat (AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
    }

    juce::Result copyFile (const juce::String& from, const juce::String& to, const struct stat& info)
    {
        // O_NOFOLLOW makes the open fail if the source became a link after lstat.
        const int in = ::open (from.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (in < 0)
            return failure ("cannot read", juce::File (from), errno);

        // O_EXCL with O_NOFOLLOW refuses anything already at `to`, link or not; mode 0600 keeps
        // others out until the final mode is set.
        const int out = ::open (to.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out < 0)
        {
            // Saved because close may change errno.
            const int error = errno;
            ::close (in);
            return failure ("cannot create", juce::File (to), error);
        }

        auto result = copyBytes (in, out, info.st_size);

        // 07777 keeps permission, set-id and sticky bits and drops the type bits of st_mode;
        // fchmod acts through the descriptor on the file just written.
        if (result.wasOk() && fchmod (out, info.st_mode & 07777) != 0)
            result = failure ("cannot set the mode of", juce::File (to), errno);

        ::close (in);
        // A failing close can be the first report of a write error, so it counts only when nothing
        // failed before.
        if (::close (out) != 0 && result.wasOk())
            result = failure ("cannot write", juce::File (to), errno);

        // Times are set after the last write and close, since writing would move the modification
        // time again.
        if (result.wasOk())
            copyTimes (to.toRawUTF8(), info);

        return result;
    }

    juce::Result copyLink (const juce::String& from, const juce::String& to, const struct stat& info)
    {
        // One byte more than the lstat size is asked for, so a target that grew since lstat shows
        // as length > st_size; the second extra byte holds the terminator.
        juce::HeapBlock<char> target ((size_t) info.st_size + 2);
        const auto length = ::readlink (from.toRawUTF8(), target, (size_t) info.st_size + 1);

        // e.g. lstat size 5 but readlink returning 6 means the link changed in between, failing
        // with EIO rather than copying a cut-off target.
        if (length < 0 || length > info.st_size)
            return failure ("cannot read the link", juce::File (from), length < 0 ? errno : EIO);

        target[length] = 0;
        // The target text is copied as is, never resolved, so relative links stay relative.
        if (::symlink (target, to.toRawUTF8()) != 0)
            return failure ("cannot create the link", juce::File (to), errno);

        copyTimes (to.toRawUTF8(), info);
        return juce::Result::ok();
    }

    // Copies one entry as lstat sees it and recurses through folders depth first; the first
    // failure stops the walk and is returned, leaving the partial copy to the caller.
    juce::Result copyEntry (const juce::String& from, const juce::String& to)
    {
        struct stat info;
        if (::lstat (from.toRawUTF8(), &info) != 0)
            return failure ("cannot read", juce::File (from), errno);

        if (S_ISREG (info.st_mode))
            return copyFile (from, to, info);

        if (S_ISLNK (info.st_mode))
            return copyLink (from, to, info);

        if (! S_ISDIR (info.st_mode))
            return juce::Result::fail ("not a file, folder or link: " + from);

        // 0700 while filling, so children can be created even when the source folder is read-only.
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
            result = copyEntry (from + "/" + name, to + "/" + name);

            if (result.failed())
                break;
        }

        ::closedir (folder);

        // The mode comes last, as with `cp -a`, so that a read-only folder can still be filled.
        if (result.wasOk() && ::chmod (to.toRawUTF8(), info.st_mode & 07777) != 0)
            result = failure ("cannot set the mode of", juce::File (to), errno);

        // Times come last because creating children changes a folder's modification time.
        if (result.wasOk())
            copyTimes (to.toRawUTF8(), info);

        return result;
    }

    // True when nothing remains at `path`, a missing path included; files and links are unlinked,
    // never followed, and folders are emptied depth first.
    bool removeEntry (const juce::String& path)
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
            // Every child is tried even after one fails, so as much as possible goes; `ok` keeps
            // any failure.
            while (auto* entry = ::readdir (folder))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                    ok = removeEntry (path + "/" + juce::String (juce::CharPointer_UTF8 (entry->d_name))) && ok;

            ::closedir (folder);
        }

        // rmdir fails while anything is left inside, so one remaining child makes the whole
        // removal false.
        return ::rmdir (path.toRawUTF8()) == 0 && ok;
    }

    int renameExchange (const juce::File& first, const juce::File& second)
    {
       #if JUCE_LINUX
        // RENAME_EXCHANGE swaps two existing entries in one step; elsewhere ENOSYS sends
        // replaceWith to its two-rename path.
        return ::renameat2 (AT_FDCWD, first.getFullPathName().toRawUTF8(),
                            AT_FDCWD, second.getFullPathName().toRawUTF8(), RENAME_EXCHANGE);
       #else
        errno = ENOSYS;
        return -1;
       #endif
    }

    int renameOver (const juce::File& from, const juce::File& to)
    {
        // rename fails with EXDEV across file systems, which moveTree turns into a copy.
        return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8());
    }
}

bool isStagingName (const juce::String& fileName)
{
    return fileName.startsWith (stagingPrefix);
}

juce::File stagingSibling (const juce::File& target, const juce::String& tag)
{
    // e.g. target /x/Foo.vst3 with tag "old" gives /x/ + stagingPrefix + "old-Foo.vst3"; the same
    // target and tag always give the same name.
    return target.getSiblingFile (juce::String (stagingPrefix) + tag + "-" + target.getFileName());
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

bool removeTree (const juce::File& path)
{
    return removeEntry (path.getFullPathName());
}

juce::Result copyTreeExact (const juce::File& source, const juce::File& destination)
{
    // Refusing an existing destination up front keeps the cleanup below from deleting something
    // this call didn't create; lstat makes a dangling link count too.
    if (existsNoFollow (destination))
        return juce::Result::fail ("already exists: " + destination.getFullPathName());

    auto result = copyEntry (source.getFullPathName(), destination.getFullPathName());

    if (result.failed())
        removeTree (destination);

    return result;
}

juce::Result moveTree (const juce::File& source, const juce::File& destination)
{
    if (existsNoFollow (destination))
        return juce::Result::fail ("already exists: " + destination.getFullPathName());

    if (renameOver (source, destination) == 0)
        return juce::Result::ok();

    if (errno != EXDEV)
        return failure ("cannot move", source, errno);

    auto result = copyTreeExact (source, destination);
    // The source goes only after a complete copy; a failed removal of it still leaves the result
    // ok.
    if (result.wasOk())
        removeTree (source);
    return result;
}

juce::Result replaceWith (const juce::File& staged, const juce::File& target)
{
    // With no target yet, a plain rename places the tree.
    if (! existsNoFollow (target))
        return renameOver (staged, target) == 0 ? juce::Result::ok() : failure ("cannot rename", staged, errno);

    if (renameExchange (staged, target) == 0)
    {
        // After the swap `staged` names the old tree, so removing it can't touch the new one.
        removeTree (staged); // now the previous tree
        return juce::Result::ok();
    }

    // Only errors meaning no exchange is possible here fall through; any other leaves both trees
    // untouched.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return failure ("cannot swap in", staged, errno);

    const auto aside = stagingSibling (target, "old");
    // Clears an earlier leftover so the rename aside finds the name free.
    removeTree (aside);

    if (renameOver (target, aside) != 0)
        return failure ("cannot move aside", target, errno);

    if (renameOver (staged, target) != 0)
    {
        const int error = errno;
        // The old tree is renamed back so `target` is as before.
        renameOver (aside, target);
        return failure ("cannot rename", staged, error);
    }

    removeTree (aside);
    return juce::Result::ok();
}

} // namespace filetree
