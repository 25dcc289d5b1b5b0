#pragma once

#include "install/DownloadManager.h"
#include "platform/ArchiveTestSupport.h"
#include "service/PackageServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

/** The install places the fixture uses, inside `root`: tmp, home/.vst3, home/.clap, home/.lv2,
    opt and home/Applications, home/.config/OrvikHub.
*/
InstallPlaces testInstallPlaces (const juce::File& root);

/** Install places inside a fresh test folder, and a download manager that installs there. */
class InstallFixture : public ::testing::Test
{
protected:
    InstallFixture();
    ~InstallFixture() override;

    /** A plugin row for `server`'s body at `path`, with the body's true hash and size. */
    CatalogRow rowFor (const PackageServer& server, const juce::String& id, const juce::String& path, bool isPlugin = true) const;

    /** Waits until `task` is done or failed; false after `timeoutMs`. */
    static bool waitForEnd (const DownloadManager::Task& task, int timeoutMs = 20000);

    /** Waits until `condition` holds; false after `timeoutMs`. */
    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

    /** Files the manager left in its temporary folder, placement lock files aside. */
    juce::StringArray leftoverTempFiles() const;

    juce::File root;
    InstallPlaces places;
    std::unique_ptr<DownloadManager> manager;

    std::mutex doneLock;
    std::vector<std::pair<juce::String, bool>> doneCalls; // id, ok
};

/** The demo layout of a Linux plugin package, with an executable and an internal link. */
std::vector<TestEntry> pluginPackage (const std::string& name, bool withExtras = true);

/** The bytes of `entries` as a zip. */
std::string zipBytes (const std::vector<TestEntry>& entries);
