// Download and install against their command-line references, and the message thread's
// latency while both run. Needs the hub service built beside it (hubservice/orvikhubd);
// a private one is started on a loopback port with a 256 MB package.
//
//   download: downloadFile of the 256 MB package vs `curl -o`; goal >= 0.9x curl's
//             throughput and at most 32 MB more peak memory
//   install:  PayloadInstaller on a 200 MB zip of 2,000 files vs `unzip -q` + `cp -a`
//             (both followed by `sync`); goal <= 1.5x the reference's time
//   latency:  a 10 ms timer on the message thread while the download manager downloads and
//             installs the 256 MB package; goal: no callback later than 50 ms

#include "install/DownloadManager.h"
#include "service/FileDownload.h"

#include <juce_events/juce_events.h>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
    // The loopback port the private service listens on; startService builds the package URL and
    // the readiness probe from it.
    constexpr int port = 8761;

    // Converts the tick difference since startTicks into seconds, so each timed section only has
    // to keep its start tick.
    double seconds (juce::int64 startTicks)
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    }

    // Runs a command and reports success only when it finishes within 600000 ms (ten minutes) with
    // exit code 0; on failure the command line and its combined output go to stderr.
    bool run (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return false;
        // The output is read before waiting, so a child that writes a lot is not left blocked on a
        // full pipe while waitForProcessToFinish waits for it.
        auto output = process.readAllProcessOutput();
        const bool ok = process.waitForProcessToFinish (600000) && process.getExitCode() == 0;
        if (! ok)
            std::fprintf (stderr, "failed: %s\n%s\n", arguments.joinIntoString (" ").toRawUTF8(), output.toRawUTF8());
        return ok;
    }

    /** Starts the peak-memory count afresh from the current resident size. */
    void resetPeakMemory()
    {
        // Writing "5" to clear_refs is the Linux call that resets VmHWM to the current resident
        // size. If the file cannot be opened, nothing is reset and the peak stays whatever it
        // already was.
        if (auto* file = std::fopen ("/proc/self/clear_refs", "w"))
        {
            std::fputs ("5", file);
            std::fclose (file);
        }
    }

    juce::int64 peakMemoryKb()
    {
        // VmHWM is the resident high-water mark in kB; if the file or the field is missing, the
        // text after it is empty and this returns 0.
        return juce::File ("/proc/self/status").loadFileAsString().fromFirstOccurrenceOf ("VmHWM:", false, false).getLargeIntValue();
    }

    /** A stored (uncompressed) zip: one .vst3 bundle with `files` incompressible files of
        `fileSize` bytes and one 0755 executable.
    */
    void writeBundleZip (const juce::File& zip, int files, size_t fileSize)
    {
        auto* out = archive_write_new();
        archive_write_set_format_zip (out);
        // Stored entries keep the archive about as large as the data it holds.
        archive_write_set_options (out, "zip:compression=store");
        archive_write_open_filename (out, zip.getFullPathName().toRawUTF8());

        // A fixed seed, with the fixed mtime below, makes every run write the same bytes, so the
        // package and its digest repeat from run to run.
        juce::Random random (42);
        // One buffer is refilled for each file, so memory stays at fileSize however many files are
        // written.
        std::vector<char> data (fileSize);

        // Writes one entry: a folder gets only a header, while a file gets fresh random bytes, its
        // size in the header, then the data.
        auto add = [&] (const juce::String& path, int mode, bool folder)
        {
            auto* entry = archive_entry_new();
            archive_entry_set_pathname (entry, path.toRawUTF8());
            archive_entry_set_filetype (entry, folder ? AE_IFDIR : AE_IFREG);
            archive_entry_set_perm (entry, (mode_t) mode);
            archive_entry_set_mtime (entry, 1700000000, 0);
            if (! folder)
            {
                random.fillBitsRandomly (data.data(), data.size());
                archive_entry_set_size (entry, (la_int64_t) data.size());
            }
            archive_write_header (out, entry);
            if (! folder)
                archive_write_data (out, data.data(), data.size());
            archive_entry_free (entry);
        };

        add ("Bench.vst3/", 0755, true);
        add ("Bench.vst3/Contents/", 0755, true);
        add ("Bench.vst3/Contents/x86_64-linux/", 0755, true);
        // The bundle's binary carries mode 0755, so an installer that keeps permissions leaves it
        // executable.
        add ("Bench.vst3/Contents/x86_64-linux/Bench.so", 0755, false);
        // Files are spread over 20 folders with integer division: 2000 files give 100 per folder,
        // while 256 give 12 per folder, so 240 data files of 1 MiB plus the 1 MiB Bench.so.
        for (int folder = 0; folder < 20; ++folder)
        {
            const auto base = "Bench.vst3/Contents/Resources/set" + juce::String (folder) + "/";
            add (base, 0755, true);
            for (int i = 0; i < files / 20; ++i)
                add (base + "data" + juce::String (i) + ".bin", 0644, false);
        }

        // Closing writes the zip's central directory; the archive is only readable after this.
        archive_write_close (out);
        archive_write_free (out);
    }

    juce::String sha256Of (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256 (static_cast<const unsigned char*> (data.getData()), data.getSize(), digest);
        // Lower-case hex with no separators, the form passed on as the expected digest for the
        // download and the catalog row.
        return juce::String::toHexString (digest, SHA256_DIGEST_LENGTH, 0).toLowerCase();
    }

    // The running daemon and the URL of the package it published; main kills the process when the
    // benchmarks finish.
    struct Service
    {
        juce::ChildProcess process;
        juce::URL packageUrl;
    };

    bool startService (const juce::File& daemon, const juce::File& state, const juce::File& package, Service& service)
    {
        const auto stateArg = state.getFullPathName();
        // The daemon first registers product "bench" and publishes the package as 1.0.0 for linux
        // into the state folder; either step failing stops before any server is started.
        if (! run ({ daemon.getFullPathName(), "add-product", "--state", stateArg, "--id", "bench", "--kind", "plugin",
                     "--name", "Bench", "--desc", "benchmark" })
            || ! run ({ daemon.getFullPathName(), "publish", "--state", stateArg, "--product", "bench", "--platform", "linux",
                        "--version", "1.0.0", "--file", package.getFullPathName() }))
            return false;

        // Serving is started with no output streams requested, so the daemon's output is not read
        // here.
        if (! service.process.start (juce::StringArray { daemon.getFullPathName(), "serve", "--state", stateArg, "--listen",
                                                          "127.0.0.1:" + juce::String (port), "--quiet" }, 0))
            return false;

        // The published copy is looked up under state/packages by the pattern bench_*.zip, and its
        // file name becomes the last part of the URL.
        const auto name = state.getChildFile ("packages").findChildFiles (juce::File::findFiles, false, "bench_*.zip")[0].getFileName();
        service.packageUrl = juce::URL ("http://127.0.0.1:" + juce::String (port) + "/packages/" + name);

        // Polls every 100 ms, up to 100 times (about ten seconds), with a one-byte range request;
        // curl's -f turns an HTTP error into a failed probe, and each failed probe prints to
        // stderr.
        for (int i = 0; i < 100; ++i)
        {
            juce::Thread::sleep (100);
            if (run ({ "curl", "-fsS", "-o", "/dev/null", "-r", "0-0", service.packageUrl.toString (true) }))
                return true;
        }
        return false;
    }

    // Prints a figure against its goal; lowerIsBetter picks the comparison, so a throughput ratio
    // of 0.95 with goal 0.9 is met, while a memory growth of 40 MB with goal 32 is missed.
    void report (const char* what, double ratio, const char* unit, double goal, bool lowerIsBetter)
    {
        const bool met = lowerIsBetter ? ratio <= goal : ratio >= goal;
        std::printf ("%-34s %8.2f %-6s (goal %s %.2f) %s\n", what, ratio, unit, lowerIsBetter ? "<=" : ">=", goal, met ? "met" : "MISSED");
    }

    void benchmarkDownload (const Service& service, const juce::File& folder, juce::int64 size, const juce::String& sha)
    {
        const auto byCurl = folder.getChildFile ("curl.zip");

        // One untimed fetch first, so that both timed runs read the package from the page cache.
        run ({ "curl", "-fsS", "-o", byCurl.getFullPathName(), service.packageUrl.toString (true) });
        byCurl.deleteFile();

        // The curl timing covers the process start, the transfer and the file write.
        auto start = juce::Time::getHighResolutionTicks();
        run ({ "curl", "-fsS", "-o", byCurl.getFullPathName(), service.packageUrl.toString (true) });
        const double curlSeconds = seconds (start);
        byCurl.deleteFile();

        FileDownloadRequest request;
        request.url = service.packageUrl;
        request.destination = folder.getChildFile ("ours.zip");
        // Size and digest come from main, which computed them from the same file the service
        // published.
        request.expectedSize = size;
        request.expectedSha256 = sha;

        // The peak is reset just before the download, so growth covers only what happens while
        // downloadFile runs.
        resetPeakMemory();
        const auto memoryBefore = peakMemoryKb();
        start = juce::Time::getHighResolutionTicks();
        const auto result = downloadFile (request);
        const double ourSeconds = seconds (start);
        // Growth is peak minus the starting resident size, in MB: a rise of 40960 kB gives 40.0.
        const auto growthMb = (double) (peakMemoryKb() - memoryBefore) / 1024.0;
        request.destination.deleteFile();

        std::printf ("download 256 MB: curl %.3f s, downloadFile %.3f s (%s)\n", curlSeconds, ourSeconds, result.ok() ? "ok" : result.detail.toRawUTF8());
        // Both sides move the same bytes, so curl's time over ours is the throughput ratio: curl
        // 2.0 s against ours 2.5 s gives 0.80x, below the 0.9 goal.
        report ("download throughput vs curl", curlSeconds / ourSeconds, "x", 0.9, false);
        report ("download peak memory growth", growthMb, "MB", 32.0, true);
    }

    void benchmarkInstall (const juce::File& folder)
    {
        const auto zip = folder.getChildFile ("bundle200.zip");
        writeBundleZip (zip, 2000, 100 * 1024);

        const auto reference = folder.getChildFile ("reference");
        reference.createDirectory();
        // Syncing before the clock starts keeps the zip's own pending writes out of the timed
        // window.
        run ({ "sync" });
        auto start = juce::Time::getHighResolutionTicks();
        run ({ "unzip", "-q", zip.getFullPathName(), "-d", reference.getChildFile ("unzipped").getFullPathName() });
        run ({ "cp", "-a", reference.getChildFile ("unzipped/Bench.vst3").getFullPathName(), reference.getChildFile ("Bench.vst3").getFullPathName() });
        // The reference ends with sync, as the installer run does, so both times include flushing
        // to disk.
        run ({ "sync" });
        const double referenceSeconds = seconds (start);
        reference.deleteRecursively();

        // Only the temp folder is created here; the plugin and marker folders are left for the
        // installer.
        InstallPlaces places;
        places.tempFolder = folder.getChildFile ("tmp");
        places.tempFolder.createDirectory();
        places.pluginFolder = folder.getChildFile ("vst3");
        places.markerFolder = folder.getChildFile ("markers");
        PayloadInstaller installer (places);

        run ({ "sync" });
        start = juce::Time::getHighResolutionTicks();
        const auto outcome = installer.installPluginArchive ("bench", "1.0.0", zip, {});
        run ({ "sync" });
        const double ourSeconds = seconds (start);

        std::printf ("install 200 MB / 2,000 files: unzip -q + cp -a %.3f s, installer %.3f s (%s)\n", referenceSeconds, ourSeconds,
                     outcome.ok ? "ok" : outcome.error.toRawUTF8());
        // Our time over the reference's: 3.0 s against 2.4 s gives 1.25x, within the 1.5 goal.
        report ("install time vs unzip + cp -a", ourSeconds / referenceSeconds, "x", 1.5, true);
    }

    /** Measures how late a 10 ms timer fires on the message thread while a task runs. */
    class LatencyProbe : private juce::Timer
    {
    public:
        // The timer starts on construction, so lateness is recorded from the first tick after the
        // probe exists.
        explicit LatencyProbe (DownloadManager& m) : manager (m) { startTimer (10); }
        ~LatencyProbe() override { stopTimer(); }

        /** The worst and the 99th-percentile lateness in milliseconds. */
        std::pair<double, double> figures()
        {
            // Sorting happens in place, so figures reorders the stored samples.
            std::sort (lateness.begin(), lateness.end());
            if (lateness.empty())
                return { 0.0, 0.0 };
            // The 99th percentile is the element at floor(size × 0.99): 500 samples give index
            // 495. The index stays below size for any non-empty vector.
            return { lateness.back(), lateness[(size_t) ((double) lateness.size() * 0.99)] };
        }

    private:
        void timerCallback() override
        {
            // Lateness is the interval minus the 10 ms period; the first callback only records its
            // time, and an early callback gives a negative value.
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (last > 0.0)
                lateness.push_back (now - last - 10.0);
            last = now;
            manager.activity(); // what the window's timer does on every tick
            manager.snapshot();
        }

        // Held by reference, so the manager has to outlive the probe.
        DownloadManager& manager;
        double last = 0.0;
        std::vector<double> lateness;
    };

    void benchmarkLatency (const Service& service, const juce::File& folder, juce::int64 size, const juce::String& sha)
    {
        InstallPlaces places;
        places.tempFolder = folder.getChildFile ("tmp-latency");
        places.tempFolder.createDirectory();
        places.pluginFolder = folder.getChildFile ("vst3-latency");
        places.markerFolder = folder.getChildFile ("markers");

        // The lambda holds its own copy of places, so the manager does not depend on this local.
        DownloadManager manager ([places] { return places; });
        CatalogRow row;
        row.id = "bench";
        row.name = "Bench";
        row.version = "1.0.0";
        // The row points at the package the service serves, with the size and digest main
        // computed, so the manager downloads and then installs it.
        row.url = service.packageUrl.toString (true);
        row.sha256 = sha;
        row.size = size;

        // The probe starts before the task is queued, so its samples cover the whole download and
        // install.
        LatencyProbe probe (manager);
        auto task = manager.enqueue (row);
        // The timer fires only while this loop runs the dispatch loop, in slices of at most 50 ms,
        // until the task stops being active.
        while (task->isActive())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        const auto [worst, percentile99] = probe.figures();
        std::printf ("download + install on the pool: %s; timer lateness 99th percentile %.1f ms\n",
                     task->state == DownloadManager::done ? "done" : task->error.toRawUTF8(), percentile99);
        report ("message-thread worst lateness", worst, "ms", 50.0, true);
    }
}

int main (int, char** argv)
{
    // Sets up JUCE's message manager, which the timer and the dispatch loop in the latency run
    // need.
    juce::ScopedJuceInitialiser_GUI gui;

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // The daemon is looked for beside the executable's folder: an executable in build/benchmarks
    // leads to build/hubservice/orvikhubd.
    const auto daemon = self.getParentDirectory().getSiblingFile ("hubservice/orvikhubd");
    if (! daemon.existsAsFile())
    {
        std::fprintf (stderr, "%s: build orvikhubd first (%s)\n", argv[0], daemon.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvik-install-bench", {}, false);
    folder.createDirectory();

    const auto package = folder.getChildFile ("bench-256.zip");
    // 256 files of 1 MiB; its size and digest are measured from the written file, not assumed.
    writeBundleZip (package, 256, 1024 * 1024);
    const auto size = package.getSize();
    const auto sha = sha256Of (package);

    Service service;
    // The daemon's state lives inside the temporary folder, so the final recursive delete removes
    // it too.
    if (startService (daemon, folder.getChildFile ("state"), package, service))
    {
        benchmarkDownload (service, folder, size, sha);
        benchmarkLatency (service, folder, size, sha);
    }
    else
    {
        std::fprintf (stderr, "the hub service did not start\n");
    }
    service.process.kill();

    // The install benchmark needs no service, so it runs even when the service did not start.
    benchmarkInstall (folder);
    folder.deleteRecursively();
    // Returns 0 whatever the goals; a missed goal shows only as MISSED in the printed lines.
    return 0;
}
