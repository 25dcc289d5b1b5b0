/*
 * Applies the newest signed staged zip to the running ".app" bundle. applyStagedUpdate re-hashes
 * the package, takes the folder lock, settles any earlier swap, unpacks into the work folder,
 * fsyncs, writes the journal, exchanges the bundles, then drops the lock and starts the previous
 * build as a detached watcher. Each failure after the lock goes through fail, which settles with
 * Unconfirmed::restore. The Apply helper turns the settings' onStep and shouldStop into per-step
 * callbacks.
 */
#include "UpdateApply.h"

#include "BundleSwap.h"
#include "PackageSeal.h"
#include "StagingFolder.h"

#include "../platform/ArchiveUnpacker.h"
#include "../platform/ProcessLauncher.h"

#include <cstdio>
#include <unistd.h>

namespace hubupdate
{
    namespace
    {
        juce::String utf8 (const char* text)
        {
            return juce::String::fromUTF8 (text);
        }

        juce::Array<juce::File> appFoldersIn (const juce::File& folder)
        {
            juce::Array<juce::File> found;

            // Symbolic links are neither followed nor accepted, so a link named like a bundle is
            // never taken.
            for (const auto& child : folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
                if (child.getFileExtension() == ".app" && ! child.isSymbolicLink())
                    found.add (child);

            return found;
        }

        /** The package's one bundle, at the top of the archive or inside its one top folder. */
        juce::File newBundleIn (const juce::File& unpacked)
        {
            auto top = appFoldersIn (unpacked);

            if (top.isEmpty())
            {
                const auto folders = unpacked.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no);

                // Looks one level down only when the archive root holds exactly one real folder,
                // e.g. "Hub-1.2/Hub.app"; two top folders give nothing.
                if (folders.size() == 1 && ! folders.getFirst().isSymbolicLink())
                    top = appFoldersIn (folders.getFirst());
            }

            // Zero or several bundles give an invalid File, which the caller reports as a package
            // without an ".app".
            return top.size() == 1 ? top.getFirst() : juce::File();
        }

        /** The work of one apply, up to the exchange; anything it leaves is the work folder's. */
        struct Apply
        {
            const ApplySettings& settings;

            void step (const char* name) const
            {
                if (settings.onStep)
                    settings.onStep (name);
            }

            bool stopped() const
            {
                return settings.shouldStop && settings.shouldStop();
            }

            std::function<bool()> stopAndStep (const char* name) const
            {
                // The lambda captures this, so it is valid only while this Apply lives; each poll
                // also reports the step name.
                return [this, name]
                {
                    step (name);
                    return stopped();
                };
            }
        };
    }

    juce::File findRunningBundle (const juce::File& executable)
    {
        // Walks up one parent at a time; the root is its own parent, which ends the walk.
        // ".../Hub.app/Contents/MacOS/Hub" gives ".../Hub.app".
        for (auto file = executable;;)
        {
            if (file.isDirectory() && file.getFileExtension() == ".app")
                return file;

            const auto parent = file.getParentDirectory();
            if (parent == file)
                return {};

            file = parent;
        }
    }

    juce::StringArray watcherArguments (const juce::File& bundle, int previousProcessId)
    {
        return { "--finish-update", bundle.getFullPathName(), juce::String (previousProcessId) };
    }

    ApplyResult applyStagedUpdate (const ApplySettings& settings)
    {
        const Apply apply { settings };
        const auto noStop = [] { return false; };

        apply.step ("verify");
        // newestStaged already requires a key, this platform, a higher version and a valid seal
        // signature.
        const auto staged = newestStaged (settings.stageFolder, settings.runningVersion, settings.platformName, settings.key);

        if (! staged.has_value())
            return { false, utf8 ("暂存包不存在") };

        // Only zip packages are applied; a staged ".deb" stops here.
        if (staged->file.getFileExtension() != ".zip")
            return { false, utf8 ("不支持的更新包类型") };

        // The bytes are hashed again, because the staged file may have changed since it was
        // checked at staging.
        if (auto verified = verifyPackage (staged->file, staged->seal, settings.key, apply.stopAndStep ("verify")); verified.failed())
            return { false, utf8 ("更新包校验失败"), verified.getErrorMessage() };

        const auto running = findRunningBundle (settings.runningExecutable);
        if (running == juce::File())
            return { false, utf8 ("无法替换运行中的程序") };

        const SwapPaths paths (running);
        std::optional<FolderLock> lock;
        // Held in an optional so it can be released before the watcher starts.
        lock.emplace (running.getParentDirectory());

        if (! lock->isHeld())
            return { false, utf8 ("无法替换运行中的程序"), "another hub is updating this bundle" };

        // Only settled states go on; any other pending swap returns before anything is touched.
        if (const auto before = settleSwapLocked (paths, Unconfirmed::keep, settings.shouldStop);
            ! (before == Settled::nothingPending || before == Settled::previousInPlace || before == Settled::newInPlace))
            return { false, utf8 ("无法替换运行中的程序"), "an earlier update is not settled" };

        const auto fail = [&] (const char* message, const juce::String& detail)
        {
            // Restores while the lock is still held, removing this apply's partial work.
            settleSwapLocked (paths, Unconfirmed::restore, settings.shouldStop);
            return ApplyResult { false, utf8 (message), detail };
        };

        if (! paths.work.createDirectory())
            return fail ("替换失败", "cannot create " + paths.work.getFullPathName());

        apply.step ("unpack");
        UnpackLimits limits;
        limits.shouldStop = apply.stopAndStep ("unpack");

        if (auto unpacked = unpackArchive (staged->file, paths.unpacked, limits); unpacked.failed())
            return fail ("解压失败", unpacked.getErrorMessage());

        const auto bundle = newBundleIn (paths.unpacked);
        if (bundle == juce::File() || ! bundle.getChildFile (settings.executableFolder).getChildFile (settings.applicationName).existsAsFile())
            return fail ("更新包里没有 .app", {});

        // A fixed name for the new bundle, so after the exchange it takes the running bundle's
        // name whatever the package called it.
        if (std::rename (bundle.getFullPathName().toRawUTF8(), paths.incoming.getFullPathName().toRawUTF8()) != 0)
            return fail ("替换失败", "cannot move the new bundle aside");

        apply.step ("flush");
        if (auto flushed = flushTree (paths.incoming, settings.shouldStop, [&apply] { apply.step ("flush"); }); flushed.failed())
            return fail ("替换失败", flushed.getErrorMessage());

        if (apply.stopped())
            return fail ("替换失败", "stopped");

        // From the journal on, a kill leaves a swap that settling understands.
        apply.step ("journal");
        // The work folder is flushed first so the incoming bundle's entry is on disk before the
        // journal names it.
        if (! flushFolder (paths.work) || ! writeJournal (paths))
            return fail ("替换失败", "cannot write the journal");

        apply.step ("exchange");
        const auto exchange = settings.exchange ? settings.exchange : exchangePaths;
        if (! exchange (paths.incoming, running))
            return fail ("替换失败", "the bundles could not be exchanged");

        // Makes the exchange durable; its result is not checked.
        flushFolder (running.getParentDirectory());

        // The watcher settles from here on; it needs the lock.
        apply.step ("relaunch");
        // Released before the watcher starts, since the watcher settles under the same lock.
        lock.reset();

        auto arguments = watcherArguments (running, (int) ::getpid());
        // After the exchange, paths.incoming holds the previous build, which runs as the watcher.
        arguments.insert (0, paths.incoming.getChildFile (settings.executableFolder).getChildFile (settings.applicationName).getFullPathName());

        if (! startDetached (arguments))
        {
            // The unlocked settleSwap is used because the lock is already released; noStop lets
            // the undo run to its end.
            settleSwap (running, Unconfirmed::restore, noStop);
            return { false, utf8 ("替换失败"), "the watcher could not be started" };
        }

        return { true, {} };
    }
}
