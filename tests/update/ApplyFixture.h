#pragma once

#include "core/UpdateKey.h"

#include "platform/ProcessLauncher.h"
#include "update/BundleSwap.h"
#include "update/StagingFolder.h"
#include "update/UpdateApply.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace applytesting
{
    inline void setMode (const juce::File& file, int mode)
    {
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
    }

    /** A stand-in bundle: an executable script that prints `tag`, a data file with its own
        mode and a relative link to it.
    */
    inline void writeBundle (const juce::File& bundle, const juce::String& tag)
    {
        const auto executable = bundle.getChildFile ("Contents/Linux/OrvikPluginHub");
        ASSERT_TRUE (executable.getParentDirectory().createDirectory());
        /* Unix line endings keep the shebang line readable to the shell that runs the script. */
        ASSERT_TRUE (executable.replaceWithText ("#!/bin/sh\necho " + tag + "\n", false, false, "\n"));
        /* The script needs execute permission for runBundle to start it; the data file below gets
           a different mode of its own. */
        setMode (executable, 0755);

        const auto data = bundle.getChildFile ("Contents/Resources/data.txt");
        ASSERT_TRUE (data.getParentDirectory().createDirectory());
        ASSERT_TRUE (data.replaceWithText (tag));
        setMode (data, 0640);
        /* The link target is relative, so it still resolves after the whole bundle folder is moved
           or renamed. */
        ASSERT_TRUE (juce::File::createSymbolicLink (data.getSiblingFile ("link"), "data.txt", true));
    }

    /** What the bundle's executable prints; a bundle missing a piece prints nothing. */
    inline juce::String runBundle (const juce::File& bundle)
    {
        /* A missing or empty data file reports "(incomplete)" before any start is tried, so a
           half-copied bundle is never run. */
        if (bundle.getChildFile ("Contents/Resources/data.txt").loadFileAsString().isEmpty())
            return "(incomplete)";

        juce::ChildProcess process;
        if (! process.start (juce::StringArray { bundle.getChildFile ("Contents/Linux/OrvikPluginHub").getFullPathName() }))
            return "(did not start)";
        return process.readAllProcessOutput().trim();
    }

    /** A seal for `package` as the maker would sign it, with `signedVersion` in it. */
    inline hubupdate::PackageSeal sealFor (const hubservice::UpdateSecretKey& key, const juce::File& package,
                                           const juce::String& signedVersion, const juce::String& platform = "linux")
    {
        juce::MemoryBlock bytes;
        package.loadFileAsData (bytes);
        hubservice::Sha256 hash;
        hash.update (bytes.getData(), bytes.getSize());
        /* The release holds platform, version, the SHA-256 of the file's bytes and their count.
           The returned seal repeats them, with the digest as hex, and adds the key's signature
           over the release. */
        const hubservice::SignedRelease release { platform.toStdString(), signedVersion.toStdString(), hash.finish(), bytes.getSize() };

        return { platform, signedVersion, juce::String (hubservice::toHex (release.sha256.data(), release.sha256.size())),
                 (juce::int64) bytes.getSize(), juce::String (key.signRelease (release)) };
    }

    /** A running stand-in hub in a private Applications folder, a staging folder and a key. */
    struct ApplyFixture
    {
        juce::TemporaryFile rootHolder;
        /* Members are initialised in declaration order, so every path below derives from the
           temporary file's unique path, which the constructor turns into folders. */
        juce::File root = rootHolder.getFile();
        juce::File applications = root.getChildFile ("Applications");
        juce::File stage = root.getChildFile ("stage");
        juce::File running = applications.getChildFile ("OrvikPluginHub.app");
        hubservice::UpdateSecretKey key = hubservice::UpdateSecretKey::generate();
        hubupdate::ApplySettings settings;
        /* Each launch the code under test asks for is recorded here instead of starting a process;
           launchSucceeds is what the recorder answers. */
        std::vector<juce::StringArray> launched;
        bool launchSucceeds = true;

        ApplyFixture()
        {
            stage.createDirectory();
            placeRunningBundle (applications);

            /* The hook captures this; the destructor clears it so it never outlives the fixture. */
            platformtesting::setLauncherForTests ([this] (const juce::StringArray& arguments)
            {
                launched.push_back (arguments);
                return launchSucceeds;
            });
        }

        ~ApplyFixture() { platformtesting::setLauncherForTests ({}); }

        void placeRunningBundle (const juce::File& folder)
        {
            /* Reassigning applications and running lets a test install the bundle in another
               folder, and the settings below are refilled to match. */
            applications = folder;
            running = folder.getChildFile ("OrvikPluginHub.app");
            writeBundle (running, "old");

            const auto publicKey = key.publicKey();
            settings.stageFolder = stage;
            settings.runningVersion = "0.3.1";
            settings.platformName = "linux";
            /* The public key goes through its hex form, with no spaces since the group size is 0,
               so settings hold the key exactly as parseUpdateKey reads it. */
            settings.key = hubupdate::parseUpdateKey (juce::String::toHexString (publicKey.data(), (int) publicKey.size(), 0));
            settings.runningExecutable = running.getChildFile ("Contents/Linux/OrvikPluginHub");
            settings.applicationName = "OrvikPluginHub";
            settings.executableFolder = "Contents/Linux";
        }

        /** Zips a stand-in bundle named `bundleName` tagged with `version` (inside
            `folderAbove` when not empty) and stages it sealed for `version`, as the check would.
        */
        juce::File stagePackage (const juce::String& version, const juce::String& folderAbove = {},
                                 const juce::String& extension = ".zip", const juce::String& bundleName = "OrvikPluginHub.app")
        {
            const auto source = root.getChildFile ("package-" + version);
            const auto top = folderAbove.isEmpty() ? source : source.getChildFile (folderAbove);
            writeBundle (top.getChildFile (bundleName), version);

            const auto package = stage.getChildFile ("update-" + version + extension);
            juce::ChildProcess zip;
            /* sh receives the source folder and the package as $1 and $2, with "zip" filling $0.
               The cd makes archive paths relative, e.g. OrvikPluginHub.app/Contents/… or, with
               folderAbove "Top", Top/OrvikPluginHub.app/…. The -y flag stores the bundle's link as
               a link. */
            EXPECT_TRUE (zip.start (juce::StringArray { "sh", "-c", "cd \"$1\" && zip -qry \"$2\" .", "zip",
                                                        source.getFullPathName(), package.getFullPathName() }));
            /* Waits up to 30 seconds so the exit code below belongs to a finished zip. */
            zip.waitForProcessToFinish (30000);
            EXPECT_EQ (zip.getExitCode(), 0u) << zip.readAllProcessOutput();

            writeSeal (package, sealFor (key, package, version));
            return package;
        }

        static void writeSeal (const juce::File& package, const hubupdate::PackageSeal& seal)
        {
            EXPECT_TRUE (hubupdate::writeSealFile (package, seal));
        }

        hubupdate::SwapPaths paths() const { return hubupdate::SwapPaths (running); }

        /** Everything in the Applications folder, hidden entries included. */
        juce::StringArray applicationNames() const
        {
            juce::StringArray names;
            for (const auto& file : applications.findChildFiles (juce::File::findFilesAndDirectories,
                                                                 false, "*", juce::File::FollowSymlinks::no))
                names.add (file.getFileName());
            /* Sorted so the comparisons do not depend on the order the folder listing returns. */
            names.sort (false);
            return names;
        }

        void expectUnchanged() const
        {
            EXPECT_EQ (applicationNames(), juce::StringArray ("OrvikPluginHub.app"));
            EXPECT_EQ (runBundle (running), "old");
            EXPECT_TRUE (launched.empty());
        }

        /** The new bundle in place, the previous kept in the work folder, its watcher started. */
        void expectSwappedTo (const juce::String& version) const
        {
            EXPECT_EQ (applicationNames(), juce::StringArray (paths().work.getFileName(), "OrvikPluginHub.app"));
            EXPECT_EQ (runBundle (running), version);
            /* After the exchange the previous bundle sits at the incoming path, so it still prints
               "old". */
            EXPECT_EQ (runBundle (paths().incoming), "old");
            EXPECT_TRUE (hubupdate::isAwaitingStart (paths()));
            ASSERT_EQ (launched.size(), 1u);
            /* The watcher must have been launched from the previous build's executable, now under
               incoming, followed by the arguments for the installed path and this process id. */
            auto expected = hubupdate::watcherArguments (running, (int) ::getpid());
            expected.insert (0, paths().incoming.getChildFile ("Contents/Linux/OrvikPluginHub").getFullPathName());
            EXPECT_EQ (launched[0], expected);
        }
    };
}
