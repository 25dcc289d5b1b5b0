/*
 * Carries out the file steps of the bundle swap that the header describes: small files written
 * durably by a temporary file and a rename, recursive fsync and removal that never follow links
 * and look at a stop callback, the atomic exchange, and the settle decision. A swap's state is
 * read back from disk only. The journal holds the new bundle's device and inode, which are
 * compared with what B is now, and "started" marks a first successful start. settleSwap takes the
 * parent folder's flock, then hands the derived paths to settleSwapLocked.
 */
#include "BundleSwap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hubupdate
{
    namespace
    {
        const char* pathOf (const juce::File& file)
        {
            return file.getFullPathName().toRawUTF8();
        }

        // Returns device and inode as "dev ino", for example "2049 131073", or empty when the path
        // is missing or is not a real folder. lstat is used, so a link to a folder is rejected.
        // Callers also require a non-empty journal, so an empty identity never counts as a match.
        juce::String identityOf (const juce::File& file)
        {
            struct stat info {};
            if (::lstat (pathOf (file), &info) != 0 || ! S_ISDIR (info.st_mode))
                return {};
            return juce::String ((juce::uint64) info.st_dev) + " " + juce::String ((juce::uint64) info.st_ino);
        }

        // lstat is used, so a dangling link still counts as present and a link is never followed.
        bool existsNoFollow (const juce::File& file)
        {
            struct stat info {};
            return ::lstat (pathOf (file), &info) == 0;
        }

        bool flushPath (const juce::String& path, bool folder)
        {
            // O_NOFOLLOW refuses a link. For folders, O_DIRECTORY makes a non-folder fail to open
            // rather than be flushed.
            const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
            if (fd < 0)
                return false;
            const bool ok = ::fsync (fd) == 0;
            ::close (fd);
            return ok;
        }

        /** Writes a small file by a flushed temporary and a rename, then flushes the folder. */
        bool writeDurably (const juce::File& file, const juce::String& text)
        {
            // The temporary sits beside the target, so the rename stays within one folder and
            // replaces the target in a single step; a reader sees the old file or the whole new
            // text, never part of it.
            const auto temporary = file.getSiblingFile (file.getFileName() + ".new");
            // O_TRUNC clears what an interrupted earlier write left in the same temporary, and
            // O_NOFOLLOW refuses to write through a link at that name.
            const int fd = ::open (pathOf (temporary), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                return false;

            const auto bytes = (size_t) text.getNumBytesAsUTF8();
            // A single write must take every byte, and a short write counts as failure. The fsync
            // happens before the rename, so after a crash the renamed file is not left empty.
            const bool written = ::write (fd, text.toRawUTF8(), bytes) == (ssize_t) bytes && ::fsync (fd) == 0;
            ::close (fd);

            // The folder flush makes the rename itself durable. A false result here can still
            // leave the new file in place.
            return written && std::rename (pathOf (temporary), pathOf (file)) == 0 && flushFolder (file.getParentDirectory());
        }

        // Walks depth first, so children are flushed before their folder. The stop check and
        // onEntry run once per entry, before that entry is examined.
        juce::Result flushEntry (const juce::String& path, const std::function<bool()>& shouldStop, const std::function<void()>& onEntry)
        {
            if (shouldStop && shouldStop())
                return juce::Result::fail ("stopped");

            if (onEntry)
                onEntry();

            struct stat info {};
            if (::lstat (path.toRawUTF8(), &info) != 0)
                return juce::Result::fail ("cannot read " + path);

            // A link is skipped without being opened, because flushPath's O_NOFOLLOW would refuse
            // it and fail the whole tree.
            if (S_ISLNK (info.st_mode))
                return juce::Result::ok();

            if (S_ISDIR (info.st_mode))
            {
                juce::StringArray children;
                // Names are collected and the folder is closed before any recursion, so no
                // directory handle stays open further down the walk. A folder that cannot be
                // opened is treated as empty but is still flushed.
                if (auto* folder = ::opendir (path.toRawUTF8()))
                {
                    while (auto* entry = ::readdir (folder))
                        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                            children.add (path + "/" + juce::String (juce::CharPointer_UTF8 (entry->d_name)));
                    ::closedir (folder);
                }

                // The first child that fails ends the walk, and its message is returned as is.
                for (const auto& child : children)
                    if (auto result = flushEntry (child, shouldStop, onEntry); result.failed())
                        return result;
            }

            return flushPath (path, S_ISDIR (info.st_mode)) ? juce::Result::ok() : juce::Result::fail ("cannot flush " + path);
        }

        bool removeEntry (const juce::String& path, const std::function<bool()>& shouldStop)
        {
            // A stop returns false. An entry that is already gone (ENOENT) counts as removed, so
            // repeating an interrupted removal still succeeds.
            if (shouldStop && shouldStop())
                return false;

            struct stat info {};
            if (::lstat (path.toRawUTF8(), &info) != 0)
                return errno == ENOENT;

            // lstat describes the link itself, so a link is unlinked and never followed.
            if (! S_ISDIR (info.st_mode))
                return ::unlink (path.toRawUTF8()) == 0;

            ::chmod (path.toRawUTF8(), 0700); // a folder without write or search permission can't be emptied

            bool ok = true;
            if (auto* folder = ::opendir (path.toRawUTF8()))
            {
                // Reading stops at the first child that fails and the folder is still closed;
                // rmdir is then skipped, which leaves a partly emptied folder for a later try.
                while (ok)
                {
                    auto* entry = ::readdir (folder);
                    if (entry == nullptr)
                        break;
                    if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                        ok = removeEntry (path + "/" + juce::String (juce::CharPointer_UTF8 (entry->d_name)), shouldStop);
                }
                ::closedir (folder);
            }

            return ok && ::rmdir (path.toRawUTF8()) == 0;
        }

        /** The work folder leaves its name in one rename into the trash, then goes entry by entry. */
        bool removeWork (const SwapPaths& paths, const std::function<bool()>& shouldStop)
        {
            if (existsNoFollow (paths.work))
            {
                // The random hex suffix keeps this folder from colliding with discarded folders
                // left in the trash by earlier attempts.
                const auto discarded = paths.trash.getChildFile ("work-" + juce::String::toHexString (juce::Random().nextInt64()));

                // The single rename frees the work name at once, so a stop or kill during deletion
                // leaves only trash and never a half-deleted work folder that a later settle would
                // misread.
                if (! (paths.trash.isDirectory() || paths.trash.createDirectory())
                    || std::rename (pathOf (paths.work), pathOf (discarded)) != 0)
                    return false;

                // The work folder's name lives in B's folder, so flushing B's folder makes the
                // rename durable.
                flushFolder (paths.bundle.getParentDirectory());
            }

            // The whole trash goes, including leftovers from earlier interrupted removals. With no
            // work folder, this only clears the trash.
            return removeTreeUnlessStopped (paths.trash, shouldStop);
        }
    }

    // Every path derives from B. For B named "Hub.app", work is ".orvikhub-selfupdate-Hub.app" and
    // trash is ".orvikhub-selfupdate-Hub.app.trash", both beside B and so on B's file system, as
    // the rename and the exchange need.
    SwapPaths::SwapPaths (const juce::File& installedBundle)
        : bundle (installedBundle),
          work (installedBundle.getSiblingFile (".orvikhub-selfupdate-" + installedBundle.getFileName())),
          unpacked (work.getChildFile ("unpacked")),
          incoming (work.getChildFile ("bundle")),
          journal (work.getChildFile ("journal")),
          started (work.getChildFile ("started")),
          trash (work.getSiblingFile (work.getFileName() + ".trash"))
    {
    }

    FolderLock::FolderLock (const juce::File& folder)
    {
        fd = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The descriptor is
        // then closed and fd is set to -1, so isHeld() reports false. The lock lasts as long as fd
        // stays open.
        if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (fd);
            fd = -1;
        }
    }

    FolderLock::~FolderLock()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool flushFolder (const juce::File& folder)
    {
        return flushPath (folder.getFullPathName(), true);
    }

    juce::Result flushTree (const juce::File& tree, const std::function<bool()>& shouldStop, const std::function<void()>& onEntry)
    {
        return flushEntry (tree.getFullPathName(), shouldStop, onEntry);
    }

    bool exchangePaths (const juce::File& first, const juce::File& second)
    {
       #if JUCE_LINUX
        // RENAME_EXCHANGE is used only under JUCE_LINUX. Elsewhere this returns false, so a
        // restore in settleSwapLocked reports failed.
        return ::renameat2 (AT_FDCWD, pathOf (first), AT_FDCWD, pathOf (second), RENAME_EXCHANGE) == 0;
       #else
        juce::ignoreUnused (first, second);
        return false;
       #endif
    }

    bool removeTreeUnlessStopped (const juce::File& tree, const std::function<bool()>& shouldStop)
    {
        return removeEntry (tree.getFullPathName(), shouldStop);
    }

    bool writeJournal (const SwapPaths& paths)
    {
        // Records the incoming bundle's identity before the exchange. The exchange moves that
        // inode to B's name, so afterwards B matches the journal exactly when the exchange took
        // place. Fails when incoming is not a real folder.
        const auto identity = identityOf (paths.incoming);
        return identity.isNotEmpty() && writeDurably (paths.journal, identity + "\n");
    }

    bool isAwaitingStart (const SwapPaths& paths)
    {
        // A missing journal loads as empty, so it means not awaiting.
        const auto journal = paths.journal.loadFileAsString().trim();
        return journal.isNotEmpty() && journal == identityOf (paths.bundle) && ! existsNoFollow (paths.started);
    }

    bool markStarted (const SwapPaths& paths)
    {
        // The trial state is checked again first, so only the build on trial writes "started". A
        // second call after a success returns false because "started" now exists.
        return isAwaitingStart (paths) && writeDurably (paths.started, "ok\n");
    }

    Settled settleSwapLocked (const SwapPaths& paths, Unconfirmed unconfirmed, const std::function<bool()>& shouldStop)
    {
        // With no work folder, only trash from an interrupted removal can remain.
        if (! existsNoFollow (paths.work))
            return removeTreeUnlessStopped (paths.trash, shouldStop) ? Settled::nothingPending : Settled::failed;

        const auto journal = paths.journal.loadFileAsString().trim();
        // Trimming drops the journal's line break before comparing it with the "dev ino" text.
        const bool bundleIsNew = journal.isNotEmpty() && journal == identityOf (paths.bundle);

        // B is not the journal's inode, so either no exchange happened or it was undone; B is the
        // previous build, and the work folder is discarded.
        if (! bundleIsNew)
            return removeWork (paths, shouldStop) ? Settled::previousInPlace : Settled::failed;

        if (existsNoFollow (paths.started))
            return removeWork (paths, shouldStop) ? Settled::newInPlace : Settled::failed;

        // keep changes nothing, leaving the new build's own start to write "started".
        if (unconfirmed == Unconfirmed::keep)
            return Settled::awaitingStart;

        // Exchanging back puts the previous bundle, which sits in incoming, at B and moves the new
        // build into the work folder, which then goes. A kill between the exchange and the removal
        // leaves B not matching the journal, so the next settle ends in previousInPlace.
        if (! exchangePaths (paths.incoming, paths.bundle))
            return Settled::failed;

        flushFolder (paths.bundle.getParentDirectory());
        return removeWork (paths, shouldStop) ? Settled::previousInPlace : Settled::failed;
    }

    Settled settleSwap (const juce::File& installedBundle, Unconfirmed unconfirmed, const std::function<bool()>& shouldStop)
    {
        // The lock is on B's parent folder and is released when lock goes out of scope, after
        // settleSwapLocked returns.
        const FolderLock lock (installedBundle.getParentDirectory());
        return lock.isHeld() ? settleSwapLocked (SwapPaths (installedBundle), unconfirmed, shouldStop) : Settled::busy;
    }
}
