/*
 * Implements the shared install fixture. testInstallPlaces lays out every install folder under one
 * test root. The fixture builds a DownloadManager whose places callback returns the fixture's
 * places and records each onTaskDone call under a mutex. Helpers build catalog rows, poll for
 * conditions, list stray temp files and build zip packages.
 */
#include "install/InstallTestSupport.h"

#include "support/TestHome.h"

#include <openssl/sha.h>

InstallPlaces testInstallPlaces (const juce::File& root)
{
    InstallPlaces places;
    places.tempFolder = root.getChildFile ("tmp");
    // Only tmp is created. The other folders are left missing, so the installer must make them and
    // tests can check that a failed install left home absent.
    places.tempFolder.createDirectory();
    places.pluginFolder = root.getChildFile ("home/.vst3");
    // The extensions pair by index with extraBundleFolders: .clap goes to home/.clap and .lv2 to
    // home/.lv2.
    places.extraBundleExtensions = { ".clap", ".lv2" };
    places.extraBundleFolders = { root.getChildFile ("home/.clap"), root.getChildFile ("home/.lv2") };
    places.applicationFolders = { root.getChildFile ("opt"), root.getChildFile ("home/Applications") };
    places.markerFolder = root.getChildFile ("home/.config/OrvikHub");
    places.downloadFolder = root.getChildFile ("home/Downloads");
    return places;
}

InstallFixture::InstallFixture()
    : root (makeTestFolder ("install")),
      places (testInstallPlaces (root))
{

    // The callback copies the member each time it is called, so a test that edits places before
    // enqueueing is seen by the manager.
    manager = std::make_unique<DownloadManager> ([this] { return places; });
    manager->onTaskDone = [this] (std::shared_ptr<DownloadManager::Task> task, bool ok)
    {
        // Guarded because the callback may run on another thread while the test reads doneCalls.
        const std::lock_guard<std::mutex> guard (doneLock);
        doneCalls.emplace_back (task->id, ok);
    };
}

InstallFixture::~InstallFixture()
{
    // doneLock and doneCalls are declared after manager, so they would be destroyed first.
    // Resetting here lets a finishing task's onTaskDone still reach them.
    manager.reset();
}

// Takes the hash and size of the body the server actually serves, so an unedited row matches the
// download. Tests break one field to provoke a failure.
CatalogRow InstallFixture::rowFor (const PackageServer& server, const juce::String& id, const juce::String& path, bool isPlugin) const
{
    CatalogRow row;
    row.id = id;
    row.name = "Product " + id;
    row.version = "1.2.0";
    row.url = server.url (path).toString (true);
    row.isPlugin = isPlugin;
    row.sha256 = server.bodySha256();
    row.size = (juce::int64) server.body().size();
    return row;
}

bool InstallFixture::waitForEnd (const DownloadManager::Task& task, int timeoutMs)
{
    return waitUntil ([&task] { return ! task.isActive(); }, timeoutMs);
}

// Polls every 10 ms. waited counts only the sleeps, so the real wait can exceed timeoutMs by the
// time condition takes. The final check catches a condition that became true during the last
// sleep.
bool InstallFixture::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (condition())
            return true;
        juce::Thread::sleep (10);
    }
    return condition();
}

juce::StringArray InstallFixture::leftoverTempFiles() const
{
    juce::StringArray names;

    // Placement locks stay by design: removing one would let two lockers hold different files.
    for (auto& file : places.tempFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (! file.getFileName().matchesWildcard ("orvikhub-place-*.lock", false))
            names.add (file.getFileName());

    return names;
}

// Every entry carries an explicit mode that tests compare after install. The link's relative
// target goes up from Resources to the .so.
std::vector<TestEntry> pluginPackage (const std::string& name, bool withExtras)
{
    using Kind = TestEntry::Kind;
    const auto vst3 = name + ".vst3/";

    std::vector<TestEntry> entries {
        { Kind::folder, vst3, "", 0755 },
        { Kind::folder, vst3 + "Contents/", "", 0755 },
        { Kind::folder, vst3 + "Contents/Resources/", "", 0755 },
        { Kind::file, vst3 + "Contents/Resources/moduleinfo.json", "{\"Name\":\"" + name + "\"}", 0644 },
        { Kind::folder, vst3 + "Contents/x86_64-linux/", "", 0755 },
        { Kind::file, vst3 + "Contents/x86_64-linux/" + name + ".so", PackageServer::distinctBytes (20000), 0755 },
        { Kind::link, vst3 + "Contents/Resources/library", "../x86_64-linux/" + name + ".so", 0777 },
    };

    if (withExtras)
    {
        entries.push_back ({ Kind::folder, name + ".clap/", "", 0755 });
        entries.push_back ({ Kind::file, name + ".clap/" + name + ".so", "clap", 0755 });
        entries.push_back ({ Kind::folder, name + ".lv2/", "", 0755 });
        entries.push_back ({ Kind::file, name + ".lv2/manifest.ttl", "ttl", 0644 });
    }

    return entries;
}

std::string zipBytes (const std::vector<TestEntry>& entries)
{
    // Goes through a real zip file written by writeTestZip, then reads its bytes back for a
    // PackageServer body.
    const auto file = makeTestFolder ("zip").getChildFile ("package.zip");
    writeTestZip (file, entries);

    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return std::string ((const char*) data.getData(), data.getSize());
}
