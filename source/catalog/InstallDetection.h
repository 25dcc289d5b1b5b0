#pragma once

#include "CatalogRow.h"
#include "RowState.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

/** The per-user VST3 folder of this platform (not created). Any thread. */
juce::File pluginDir();

/** Absolute paths where software product `id` may be installed, in the order they are
    tried (exact, case-sensitive id); empty for an unknown id. Any thread.
*/
juce::StringArray softwareDirs (const juce::String& id);

/** The letters and digits of `text`, lower-cased; everything else is dropped.

    Malformed UTF-8 counts as U+FFFD and is dropped. Letters beyond ASCII ("É", "ß", Chinese)
    are kept: they are classified with a fixed UTF-8 locale rather than the process locale,
    which is "C" in a JUCE program and knows no letters beyond ASCII. Pure; any thread.
*/
juce::String normName (const juce::String& text);

/** Whether `folder` holds a bundle of product `id`: a folder named id + ".vst3", or a child
    folder (symbolic links followed, any extension) whose name without its last extension
    normalises to normName (id). Lists the folder on every call; the reference for the cached
    bundleFolderMatches.
*/
bool bundleFolderMatchesUncached (const juce::File& folder, const juce::String& id);

/** The same answer as bundleFolderMatchesUncached, from the shared ChildFolderIndex. Any thread. */
bool bundleFolderMatches (const juce::File& folder, const juce::String& id);

/** bundleFolderMatches in pluginDir(). Any thread. */
bool vst3DirMatches (const juce::String& id);

//==============================================================================
/** The normalised names of a folder's child folders, kept between calls while the folder
    provably did not change, so that asking for one name does not list the folder each time.

    A listing is reused only while the folder's identity and change stamps (device, inode,
    modification and status-change times, size, link count, mode) are those it was taken
    with. Adding, removing or renaming a child changes them. What does not change them is
    where a symbolic link inside points, so links are kept by path and followed again on
    every call. A listing is not kept while the folder changed less than `settleNanos`
    before it was taken: another change within the same timestamp tick would leave the
    stamps as they are. Thread-safe.
*/
class ChildFolderIndex
{
public:
    /** Wall-clock time in nanoseconds since 1970, the clock file times are kept in. */
    using Clock = std::function<juce::int64()>;

    explicit ChildFolderIndex (Clock clock = {}, juce::int64 settleNanos = 2'000'000'000);
    ~ChildFolderIndex();

    /** True when `folder` has a child folder (links followed) whose file name without its
        last extension normalises to `key`. `key` must be a normName result and not empty.
    */
    bool containsFolderNamed (const juce::File& folder, const juce::String& key);

    /** How many times a folder was listed, for tests and benchmarks. */
    int listingCount() const noexcept { return listings.load(); }

    /** The index the detection functions share. */
    static ChildFolderIndex& shared();

    struct Snapshot;

private:
    std::shared_ptr<Snapshot> listFolder (const juce::File& folder) const;

    Clock now;
    juce::int64 settle;
    std::mutex lock;
    std::map<juce::String, std::shared_ptr<const Snapshot>> snapshots;
    std::atomic<int> listings { 0 };

    JUCE_DECLARE_NON_COPYABLE (ChildFolderIndex)
};

//==============================================================================
/** The sources that install detection combines, as calls, so that the rules can be
    applied to the real folders or to fixed answers. Unset members answer "nothing".
*/
struct InstallProbe
{
    /** The service's install record: true and the version when it holds `id`. */
    std::function<bool (const juce::String& id, juce::String& versionOut)> recorded;
    std::function<juce::String (const juce::String& id)> marker;
    std::function<bool (const juce::String& id)> bundleMatches;
    std::function<juce::StringArray (const juce::String& id)> softwarePaths;

    /** Markers, bundles and software paths of the running user, with the given record. */
    static InstallProbe forCurrentUser (std::function<bool (const juce::String&, juce::String&)> recorded);
};

/** Installed when the record holds the id, else a marker exists, else (plugin) a bundle
    matches, else (software) something exists at one of its paths.
*/
bool isInstalledBy (const CatalogRow& row, const InstallProbe& probe);

/** The marker's version when not empty, else the recorded version, else empty. */
juce::String installedVersionFor (const CatalogRow& row, const InstallProbe& probe);

/** notInstalled, or upgradable when the installed version is known and older than
    row.version, else installed.
*/
RowState stateFor (const CatalogRow& row, const InstallProbe& probe);
