/*
 * Decides whether a catalog product is installed by combining the service record, version markers
 * and what sits on disk. Product ids and folder names are compared through normName, a strict
 * UTF-8 decode that keeps only letters and digits, lowercased under a fixed locale. Plugin folders
 * are scanned through the shared ChildFolderIndex. It caches one listing per folder, keyed by a
 * stat stamp, and lists the folder again when the stamp changes or the folder changed too
 * recently. InstallProbe bundles the four lookups, so isInstalledBy, installedVersionFor and
 * stateFor can be driven by the disk or by test functions.
 */
#include "InstallDetection.h"

#include "CatalogParser.h"
#include "Versions.h"
#include "VersionMarkers.h"
#include "../platform/FileTree.h"
#include "../platform/PlatformTable.h"

#include <chrono>
#include <locale.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <wctype.h>

#if JUCE_MAC
 #include <xlocale.h>
#endif

namespace
{
    //==============================================================================
    // JUCE's CharacterFunctions ask the C library under the process locale, which stays "C"
    // unless someone calls setlocale, and "C" has no letters beyond ASCII; a locale of our
    // own makes the classification the same in every process and on every thread.
    locale_t unicodeCharacterTypes()
    {
        // Initialised once, thread-safely, on first use; the first name the system knows wins, and
        // a null result sends both helpers below to the JUCE fallback.
        static const locale_t types = []
        {
            for (auto* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" })
                if (auto candidate = newlocale (LC_CTYPE_MASK, name, (locale_t) nullptr))
                    return candidate;

            return (locale_t) nullptr;
        }();

        return types;
    }

    bool isLetterOrDigit (juce::juce_wchar c)
    {
        if (auto types = unicodeCharacterTypes())
            return iswalnum_l ((wint_t) c, types) != 0;

        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    juce::juce_wchar toLowerCase (juce::juce_wchar c)
    {
        if (auto types = unicodeCharacterTypes())
            return (juce::juce_wchar) towlower_l ((wint_t) c, types);

        return juce::CharacterFunctions::toLowerCase (c);
    }

    constexpr juce::juce_wchar replacementCharacter = 0xfffd;

    // Strict UTF-8: overlong forms, surrogates and values past U+10FFFF are malformed.
    // A malformed sequence consumes only its first byte, so the text after it still decodes.
    juce::juce_wchar nextCodePoint (const juce::uint8*& p, const juce::uint8* end)
    {
        // Always advances at least one byte, so the caller's loop always ends.
        const auto lead = *p++;

        if (lead < 0x80)
            return lead;

        int extra = 0;
        juce::juce_wchar value = 0, smallest = 0;

        // The lead's top bits give the number of continuation bytes and the smallest value that
        // length may encode; a stray continuation byte (10xxxxxx) or a lead of 0xf8 or above is
        // malformed.
        if ((lead & 0xe0) == 0xc0)      { extra = 1; value = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; value = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; value = lead & 0x07u; smallest = 0x10000; }
        else                            return replacementCharacter;

        // The sequence is cut off by the end of the text.
        if (end - p < extra)
            return replacementCharacter;

        for (int i = 0; i < extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return replacementCharacter;

            // Example: C3 A9 starts from 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least
            // 0x80 and is returned once p moves past both bytes.
            value = (value << 6) | (p[i] & 0x3fu);
        }

        // Example: C0 AF builds 0x2F, below the 0x80 a two-byte form needs, so it is rejected;
        // leads F5–F7 pass the mask but build values past 0x10FFFF.
        if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return replacementCharacter;

        // Only a well-formed sequence consumes its continuation bytes.
        p += extra;
        return value;
    }

    //==============================================================================
    juce::File childNamed (const juce::File& folder, const juce::String& name)
    {
        // getChildFile would read a leading "~" as a home folder.
        return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
    }

    bool hasExactBundle (const juce::File& folder, const juce::String& id)
    {
        // An id failing isSafeProductId is never joined to the path; otherwise the test is for a
        // directory named <id>.vst3.
        return isSafeProductId (id) && childNamed (folder, id + ".vst3").isDirectory();
    }

    juce::int64 wallClockNanos()
    {
        using namespace std::chrono;
        return duration_cast<nanoseconds> (system_clock::now().time_since_epoch()).count();
    }

    juce::int64 nanosOf (const timespec& time)
    {
        // Whole seconds scaled to nanoseconds, plus the fractional nanoseconds.
        return (juce::int64) time.tv_sec * 1'000'000'000 + (juce::int64) time.tv_nsec;
    }

    struct FolderStamp
    {
        dev_t device {};
        ino_t inode {};
        juce::int64 modified = 0, statusChanged = 0;
        off_t size = 0;
        nlink_t links = 0;
        mode_t mode = 0;

        // Every field takes part, so any of these makes the stamp differ: a new write time, a
        // status change, a change of size, link count or mode, or a different device and inode
        // (the folder replaced).
        bool operator== (const FolderStamp&) const = default;
    };

    // Follows links, as listing the folder does.
    std::optional<FolderStamp> stampOf (const juce::File& folder)
    {
        struct stat info {};

        if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
            return std::nullopt;

        FolderStamp stamp;
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
       #if JUCE_MAC
        stamp.modified = nanosOf (info.st_mtimespec);
        stamp.statusChanged = nanosOf (info.st_ctimespec);
       #else
        stamp.modified = nanosOf (info.st_mtim);
        stamp.statusChanged = nanosOf (info.st_ctim);
       #endif
        stamp.size = info.st_size;
        stamp.links = info.st_nlink;
        stamp.mode = info.st_mode;
        return stamp;
    }

    bool isSymbolicLink (const juce::File& file)
    {
        struct stat info {};
        // lstat looks at the entry itself, so a link is seen as a link whatever it points at.
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    }

    // When the cache is full and a new folder arrives, the whole cache is cleared rather than one
    // entry evicted.
    constexpr size_t maxCachedFolders = 8;
}

//==============================================================================
juce::File pluginDir()
{
    return resolve (currentPlatform().pluginFolder, PlatformRoots::forCurrentUser());
}

juce::StringArray softwareDirs (const juce::String& id)
{
    juce::StringArray paths;

    for (auto& candidate : softwareCandidates (currentPlatform(), id, PlatformRoots::forCurrentUser()))
        paths.add (candidate.getFullPathName());

    return paths;
}

juce::String normName (const juce::String& text)
{
    // Works on the raw UTF-8 bytes so that malformed sequences can be found and skipped.
    const auto* p = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
    const auto* end = p + text.getNumBytesAsUTF8();

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    while (p < end)
    {
        const auto c = nextCodePoint (p, end);

        // Example: "Pro-Q 3" gives "proq3": the hyphen and space are dropped, letters are
        // lowercased, and malformed bytes vanish.
        if (c != replacementCharacter && isLetterOrDigit (c))
            result += toLowerCase (c);
    }

    return result;
}

bool bundleFolderMatchesUncached (const juce::File& folder, const juce::String& id)
{
    if (hasExactBundle (folder, id))
        return true;

    const auto key = normName (id);

    // An id made only of punctuation or spaces has no key and matches nothing by name.
    if (key.isEmpty())
        return false;

    // Lists the folder on every call; getFileNameWithoutExtension turns "Foo.vst3" into "Foo"
    // before normalising.
    for (auto& child : folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes))
        if (! filetree::isStagingName (child.getFileName()) && normName (child.getFileNameWithoutExtension()) == key)
            return true;

    return false;
}

bool bundleFolderMatches (const juce::File& folder, const juce::String& id)
{
    if (hasExactBundle (folder, id))
        return true;

    const auto key = normName (id);
    // Same rule as the uncached version, but the listing comes from the shared index.
    return key.isNotEmpty() && ChildFolderIndex::shared().containsFolderNamed (folder, key);
}

bool vst3DirMatches (const juce::String& id)
{
    return bundleFolderMatches (pluginDir(), id);
}

//==============================================================================
struct ChildFolderIndex::Snapshot
{
    FolderStamp stamp;
    std::set<juce::String> folderKeys;                 // real child folders
    std::multimap<juce::String, juce::File> links;     // every symbolic link, whatever it points at

    bool contains (const juce::String& key) const
    {
        // Real folders are settled by the listing alone.
        if (folderKeys.count (key) > 0)
            return true;

        // A link's target can change without touching this folder, so it is followed now.
        const auto [first, last] = links.equal_range (key);

        // A single link that resolves to a directory at this moment is enough.
        for (auto link = first; link != last; ++link)
            if (link->second.isDirectory())
                return true;

        return false;
    }
};

// An empty clock falls back to the wall clock; settle is how many nanoseconds must pass after a
// folder change before its listing is cached.
ChildFolderIndex::ChildFolderIndex (Clock clock, juce::int64 settleNanos)
    : now (clock ? std::move (clock) : Clock (wallClockNanos)),
      settle (settleNanos)
{
}

ChildFolderIndex::~ChildFolderIndex() = default;

ChildFolderIndex& ChildFolderIndex::shared()
{
    // One process-wide index, built on first use.
    static ChildFolderIndex index;
    return index;
}

std::shared_ptr<ChildFolderIndex::Snapshot> ChildFolderIndex::listFolder (const juce::File& folder) const
{
    auto snapshot = std::make_shared<Snapshot>();

    // Files as well as folders: a link that points at nothing today may point at a folder tomorrow.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& child = entry.getFile();
        const auto key = normName (child.getFileNameWithoutExtension());

        // A half-installed bundle under its staging name is not an installed product.
        if (key.isEmpty() || filetree::isStagingName (child.getFileName()))
            continue;

        // A link goes into links whether its target is a folder, a file or missing; a plain file
        // is ignored.
        if (isSymbolicLink (child))
            snapshot->links.emplace (key, child);
        else if (entry.isDirectory())
            snapshot->folderKeys.insert (key);
    }

    return snapshot;
}

bool ChildFolderIndex::containsFolderNamed (const juce::File& folder, const juce::String& key)
{
    // Taken before the stamp and the listing, so the settle test below compares against the moment
    // the work began.
    const auto started = now();
    const auto stamp = stampOf (folder);

    // Nothing to list: the folder is missing or out of reach.
    if (! stamp.has_value())
        return false;

    const auto path = folder.getFullPathName();
    std::shared_ptr<const Snapshot> snapshot;

    {
        const std::lock_guard<std::mutex> guard (lock);
        auto known = snapshots.find (path);

        // A cached listing is reused only when the folder's stamp equals the one it was listed
        // under.
        if (known != snapshots.end() && known->second->stamp == *stamp)
            snapshot = known->second;
    }

    if (snapshot == nullptr)
    {
        // The listing runs outside the lock, so two threads may list the same folder at once; the
        // later store wins.
        auto fresh = listFolder (folder);
        fresh->stamp = *stamp;
        // Counts real listings; cache hits are not counted.
        ++listings;

        const auto after = stampOf (folder);
        const auto lastChange = std::max (stamp->modified, stamp->statusChanged);
        // Cached only if the stamp did not move during the listing and the last change predates
        // the start by more than settle. Example with settle 2 s: a change at 100 s and a start at
        // 101 s give 102 < 101, which fails, so the next call lists again.
        const bool keep = after == stamp && lastChange + settle < started;

        const std::lock_guard<std::mutex> guard (lock);

        if (keep)
        {
            if (snapshots.size() >= maxCachedFolders && snapshots.count (path) == 0)
                snapshots.clear();

            snapshots[path] = fresh;
        }
        else
        {
            // An unsettled listing still answers this call, but any older entry for the path is
            // removed.
            snapshots.erase (path);
        }

        snapshot = std::move (fresh);
    }

    // Evaluated after the lock is released; the shared_ptr keeps the snapshot alive even if the
    // cache is cleared meanwhile.
    return snapshot->contains (key);
}

//==============================================================================
InstallProbe InstallProbe::forCurrentUser (std::function<bool (const juce::String&, juce::String&)> recorded)
{
    // Only the service record comes from the caller; the marker, bundle and software-path lookups
    // are bound to the current user's disk.
    InstallProbe probe;
    probe.recorded = std::move (recorded);
    probe.marker = [] (const juce::String& id) { return markerVersion (id); };
    probe.bundleMatches = [] (const juce::String& id) { return vst3DirMatches (id); };
    probe.softwarePaths = [] (const juce::String& id) { return softwareDirs (id); };
    return probe;
}

namespace
{
    bool recordedVersion (const InstallProbe& probe, const juce::String& id, juce::String& version)
    {
        // A lookup that is not set counts as finding nothing.
        return probe.recorded != nullptr && probe.recorded (id, version);
    }

    juce::String markerOf (const InstallProbe& probe, const juce::String& id)
    {
        return probe.marker != nullptr ? probe.marker (id) : juce::String();
    }
}

bool isInstalledBy (const CatalogRow& row, const InstallProbe& probe)
{
    juce::String ignored;

    // Checked in order: service record, then marker, then the disk; the first hit returns true.
    if (recordedVersion (probe, row.id, ignored))
        return true;

    if (markerOf (probe, row.id).isNotEmpty())
        return true;

    // Plugins are judged only by bundle folders, software only by its candidate paths.
    if (row.isPlugin)
        return probe.bundleMatches != nullptr && probe.bundleMatches (row.id);

    if (probe.softwarePaths != nullptr)
        for (auto& path : probe.softwarePaths (row.id))
            if (juce::File (path).exists())
                return true;

    return false;
}

juce::String installedVersionFor (const CatalogRow& row, const InstallProbe& probe)
{
    // A marker on disk outranks the service's record; the result is empty when neither holds a
    // version.
    const auto marker = markerOf (probe, row.id);

    if (marker.isNotEmpty())
        return marker;

    juce::String recorded;
    return recordedVersion (probe, row.id, recorded) ? recorded : juce::String();
}

RowState stateFor (const CatalogRow& row, const InstallProbe& probe)
{
    if (! isInstalledBy (row, probe))
        return RowState::notInstalled;

    const auto installed = installedVersionFor (row, probe);

    // A product that is installed but has no known version is never upgradable.
    if (installed.isEmpty())
        return RowState::installed;

    // Upgradable only when cmpVersion ranks the installed version below the offered one.
    return cmpVersion (installed, row.version) < 0 ? RowState::upgradable : RowState::installed;
}
