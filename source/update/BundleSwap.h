#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/*  How the running bundle is replaced so that a kill at any instant leaves a working hub at
    its path, and how a new build that never starts is undone.

    Everything lives in one hidden work folder beside the installed bundle B (same file
    system, never a name a launcher would pick):

        .orvikhub-selfupdate-<B's name>/unpacked   the package as unpacked
                                        bundle     the new bundle, every file and folder fsynced;
                                                   after the exchange, the previous bundle
                                        journal    device and inode of the new bundle, fsynced
                                                   before the exchange
                                        started    written by the new hub once its window is up
        .orvikhub-selfupdate-<B's name>.trash/     work folders on their way out

    B and "bundle" trade places with one renameat2 (RENAME_EXCHANGE): B always names a
    complete bundle, old or new. The journal tells afterwards which one B is: B is the new
    one exactly when its inode is the journal's. Settling then means:

        no work folder                       nothing to do
        no journal, or B is not the new one  the exchange never happened (or was undone):
                                             the work folder goes
        B is new and "started" exists        the new build started once: the previous goes
        B is new, not started                on trial: kept while the new build may still
                                             start, else (the watcher saw it die or hang)
                                             exchanged back, and the new one goes

    Who settles: the apply before it begins; the watcher (UpdateWatch.h), a process of the
    previous build, which starts the new one and waits for "started"; and every hub at its
    start (StartReport.h), which writes "started" when it is the build on trial. A flock on
    B's folder keeps two of them from settling at once; a killed holder drops it.
*/
namespace hubupdate
{
    /** The paths of one bundle's swap. */
    struct SwapPaths
    {
        explicit SwapPaths (const juce::File& installedBundle);

        juce::File bundle, work, unpacked, incoming, journal, started, trash;
    };

    /** An exclusive flock on a folder, dropped when this goes (or the process dies). */
    class FolderLock
    {
    public:
        /** Tries once; see isHeld(). */
        explicit FolderLock (const juce::File& folder);
        ~FolderLock();

        bool isHeld() const { return fd >= 0; }

    private:
        int fd = -1;

        JUCE_DECLARE_NON_COPYABLE (FolderLock)
    };

    enum class Unconfirmed
    {
        keep,    // the new build may still start
        restore  // the new build was seen to fail: put the previous one back
    };

    enum class Settled
    {
        nothingPending,
        busy,           // someone else holds the lock
        awaitingStart,  // B is the new build, not started yet, kept
        previousInPlace,
        newInPlace,
        failed          // stopped, or the file system refused; tried again next time
    };

    /** Brings B's swap to one of its settled states, as the table above says. The caller
        holds B's folder lock. Removing a work folder renames it to the trash first, so a
        stop or kill half-way leaves only the trash, which the next settle removes.
    */
    Settled settleSwapLocked (const SwapPaths& paths, Unconfirmed unconfirmed, const std::function<bool()>& shouldStop);

    /** settleSwapLocked under a lock taken here; `busy` when it is held elsewhere. */
    Settled settleSwap (const juce::File& installedBundle, Unconfirmed unconfirmed, const std::function<bool()>& shouldStop);

    /** True when B is the new build of a swap that waits for its first start. */
    bool isAwaitingStart (const SwapPaths& paths);

    /** Writes "started" (flushed) when B is the build on trial; true when it did. */
    bool markStarted (const SwapPaths& paths);

    /** Writes the journal naming paths.incoming as the new bundle, flushed. */
    bool writeJournal (const SwapPaths& paths);

    /** fsyncs every file and folder of `tree` (links are covered by their folder), calling
        `onEntry` before each; stops early, failing, when `shouldStop` says so.
    */
    juce::Result flushTree (const juce::File& tree, const std::function<bool()>& shouldStop, const std::function<void()>& onEntry);

    /** fsyncs one folder, so renames inside it are on disk. */
    bool flushFolder (const juce::File& folder);

    /** Swaps two paths in one step (renameat2 RENAME_EXCHANGE). */
    bool exchangePaths (const juce::File& first, const juce::File& second);

    /** Removes a tree without following links, looking at `shouldStop` before each entry. */
    bool removeTreeUnlessStopped (const juce::File& tree, const std::function<bool()>& shouldStop);
}
