#include "UpdateApply.h"

#include "PackageSeal.h"
#include "StagingFolder.h"

#include "../platform/FileTree.h"
#include "../platform/ProcessLauncher.h"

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

                if (folders.size() == 1 && ! folders.getFirst().isSymbolicLink())
                    top = appFoldersIn (folders.getFirst());
            }

            return top.size() == 1 ? top.getFirst() : juce::File();
        }
    }

    juce::File findRunningBundle (const juce::File& executable)
    {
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

    ApplyResult applyStagedUpdate (const ApplySettings& settings)
    {
        const auto& files = settings.files;
        const auto staged = newestStaged (settings.stageFolder, settings.runningVersion);

        if (! staged.has_value())
            return { false, utf8 ("暂存包不存在") };

        if (staged->file.getFileExtension() != ".zip")
            return { false, utf8 ("不支持的更新包类型") };

        const PackageSeal seal { -1, {}, staged->signatureFile().loadFileAsString().trim() };
        if (verifyPackage (staged->file, seal, settings.key).failed())
            return { false, utf8 ("更新包校验失败") };

        const auto running = findRunningBundle (settings.runningExecutable);
        if (running == juce::File())
            return { false, utf8 ("无法替换运行中的程序") };

        const auto unpacked = settings.stageFolder.getChildFile ("x");
        if (! files.removeTree (unpacked))
            return { false, utf8 ("解压失败"), "cannot clear " + unpacked.getFullPathName() };

        if (auto unpackedOk = files.unpack (staged->file, unpacked); unpackedOk.failed())
            return { false, utf8 ("解压失败"), unpackedOk.getErrorMessage() };

        const auto bundle = newBundleIn (unpacked);
        const auto bundleExecutable = bundle.getChildFile (settings.executableFolder).getChildFile (settings.applicationName);
        if (bundle == juce::File() || ! bundleExecutable.existsAsFile())
            return { false, utf8 ("更新包里没有 .app") };

        const auto parent = running.getParentDirectory();
        const auto destination = parent.getChildFile (bundle.getFileName());
        const auto incoming = filetree::stagingSibling (destination, "update");
        const auto previous = parent.getChildFile (running.getFileName() + ".old");

        // A bundle of another name must not land on something that is already there.
        if (destination != running && filetree::existsNoFollow (destination))
            return { false, utf8 ("替换失败") };

        const auto copied = files.removeTree (incoming) ? files.copyTree (bundle, incoming)
                                                        : juce::Result::fail ("cannot clear " + incoming.getFullPathName());
        if (copied.failed())
        {
            files.removeTree (incoming);
            return { false, utf8 ("替换失败"), copied.getErrorMessage() };
        }

        if (! files.removeTree (previous) || ! files.rename (running, previous))
        {
            files.removeTree (incoming);
            return { false, utf8 ("无法替换运行中的程序") };
        }

        const auto restore = [&]
        {
            files.removeTree (incoming);
            files.rename (previous, running);
            return ApplyResult { false, utf8 ("替换失败"), "the new bundle could not be put in place or started" };
        };

        if (! files.rename (incoming, destination))
            return restore();

        const auto executable = destination.getChildFile (settings.executableFolder).getChildFile (settings.applicationName);

        if (! startDetached ({ executable.getFullPathName() }))
        {
            files.rename (destination, incoming);
            return restore();
        }

        return { true, {} };
    }
}
