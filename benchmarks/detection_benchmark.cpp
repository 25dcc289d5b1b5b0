// What the detail panel pays on every paint: the state of one product row, with 1,000
// bundles in the per-user VST3 folder. Worst case: an id that matches nothing, so the whole
// folder is searched; and an id that matches one bundle by its normalised name. Each runs
// through the shared folder index and through a fresh listing per call, the uncached rule.

#include "catalog/InstallDetection.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace
{
    constexpr int bundleCount = 1000;
    constexpr double budgetMicroseconds = 1000.0;

    // A stand-in for the hub window's install record: a lookup under a lock.
    juce::CriticalSection recordLock;
    juce::HashMap<juce::String, juce::String> record { 101 };

    bool recordedInstall (const juce::String& id, juce::String& version)
    {
        const juce::ScopedLock guard (recordLock);

        if (! record.contains (id))
            return false;

        version = record[id];
        return true;
    }

    InstallProbe probe (bool cached)
    {
        auto result = InstallProbe::forCurrentUser (recordedInstall);

        if (! cached)
            result.bundleMatches = [] (const juce::String& id) { return bundleFolderMatchesUncached (pluginDir(), id); };

        return result;
    }

    CatalogRow pluginRow (const char* id)
    {
        CatalogRow row;
        row.id = id;
        row.version = "1.0";
        return row;
    }

    void rowState (benchmark::State& state, const char* id, bool cached, RowState expected)
    {
        const auto row = pluginRow (id);
        const auto sources = probe (cached);

        if (stateFor (row, sources) != expected)
        {
            state.SkipWithError ("unexpected row state");
            return;
        }

        for (auto _ : state)
            benchmark::DoNotOptimize (stateFor (row, sources));
    }

    void BM_StateOf_NoMatch_Indexed (benchmark::State& s)  { rowState (s, "absent-plugin", true, RowState::notInstalled); }
    void BM_StateOf_NoMatch_Listing (benchmark::State& s)  { rowState (s, "absent-plugin", false, RowState::notInstalled); }
    void BM_StateOf_ByName_Indexed (benchmark::State& s)   { rowState (s, "my-eq", true, RowState::installed); }
    void BM_StateOf_ByName_Listing (benchmark::State& s)   { rowState (s, "my-eq", false, RowState::installed); }
}

BENCHMARK (BM_StateOf_NoMatch_Indexed)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StateOf_NoMatch_Listing)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StateOf_ByName_Indexed)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StateOf_ByName_Listing)->Unit (benchmark::kMicrosecond);

namespace
{
    /** Prints the console table and keeps the mean time per call of every benchmark. */
    class TimingReporter : public benchmark::ConsoleReporter
    {
    public:
        std::map<std::string, double> microseconds;

        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (auto& run : runs)
                if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
                    microseconds[run.run_name.function_name] = run.GetAdjustedRealTime()
                                                               * 1.0e6 / benchmark::GetTimeUnitMultiplier (run.time_unit);
        }
    };

    /** A home folder with `bundleCount` bundles, one of them "My EQ.vst3"; HOME points at it. */
    class BenchmarkHome
    {
    public:
        BenchmarkHome()
            : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("orvikhub-bench-home", "", false))
        {
            if (const char* old = std::getenv ("HOME"))
                previous = old;

            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

            const auto folder = pluginDir();
            folder.createDirectory();

            for (int i = 1; i < bundleCount; ++i)
                folder.getChildFile ("Vendor Plugin " + juce::String (i).paddedLeft ('0', 4) + ".vst3")
                      .getChildFile ("Contents").createDirectory();

            folder.getChildFile ("My EQ.vst3").getChildFile ("Contents").createDirectory();

            // The index keeps no listing of a folder changed within the last two seconds.
            std::this_thread::sleep_for (std::chrono::milliseconds (2200));
        }

        ~BenchmarkHome()
        {
            if (previous.isNotEmpty())
                ::setenv ("HOME", previous.toRawUTF8(), 1);

            home.deleteRecursively();
        }

    private:
        juce::File home;
        juce::String previous;
    };
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    BenchmarkHome home;
    const auto listingsBefore = ChildFolderIndex::shared().listingCount();

    TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    std::printf ("\nfolder listings made by the index during the run: %d\n",
                 ChildFolderIndex::shared().listingCount() - listingsBefore);

    bool withinBudget = true;

    for (auto* name : { "NoMatch", "ByName" })
    {
        const auto indexed = reporter.microseconds[std::string ("BM_StateOf_") + name + "_Indexed"];
        const auto listing = reporter.microseconds[std::string ("BM_StateOf_") + name + "_Listing"];

        if (indexed <= 0.0 || listing <= 0.0)
            continue;

        std::printf ("%-8s indexed %9.2f us/call, listing %9.2f us/call, listing/indexed %7.1fx, budget %s\n",
                     name, indexed, listing, listing / indexed,
                     indexed < budgetMicroseconds ? "met" : "MISSED");

        withinBudget = withinBudget && indexed < budgetMicroseconds;
    }

    return withinBudget ? 0 : 1;
}
