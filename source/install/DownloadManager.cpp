#include "DownloadManager.h"

#include "InstallLeftovers.h"

#include "../platform/HubFolders.h"
#include "../service/FileDownload.h"

namespace
{
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    /** The user's text for a download that did not end well. */
    juce::String downloadFailureText (const FileDownloadResult& result)
    {
        using Outcome = FileDownloadResult::Outcome;

        switch (result.outcome)
        {
            case Outcome::cancelled:  return utf8 ("已取消");
            case Outcome::integrity:
            case Outcome::tooLarge:   return utf8 ("安装包校验失败");
            case Outcome::network:    return result.bytes > 0 ? utf8 ("下载失败") : utf8 ("网络连接失败");
            case Outcome::httpStatus:
            case Outcome::truncated:
            case Outcome::ok:         break;
        }
        return utf8 ("下载失败");
    }
}

DownloadManager::DownloadManager (std::function<InstallPlaces()> placesFactory)
    : makePlaces (std::move (placesFactory))
{
}

DownloadManager::~DownloadManager()
{
    shutdown();
}

void DownloadManager::startPool()
{
    if (pool != nullptr)
        return;

    installer = std::make_unique<PayloadInstaller> (makePlaces());
    pool = std::make_unique<juce::ThreadPool> (juce::ThreadPoolOptions{}.withThreadName ("orvikhub-download")
                                                                        .withNumberOfThreads (2));
}

void DownloadManager::removeLeftoversInBackground (juce::Time startedAt)
{
    startPool();

    pool->addJob (std::function<juce::ThreadPoolJob::JobStatus()> ([this, startedAt]
    {
        removeInstallLeftovers (installer->places(), startedAt, [this] { return stopping.load(); });
        return juce::ThreadPoolJob::jobHasFinished;
    }));
}

std::shared_ptr<DownloadManager::Task> DownloadManager::enqueue (const CatalogRow& row, const juce::String& token)
{
    // A second install of one product would race the first over the same bundles.
    {
        const juce::ScopedLock sl (lock);
        if (busyIds.contains (row.id))
            return nullptr;
        busyIds.add (row.id);
    }

    auto task = std::make_shared<Task>();
    task->id = row.id;
    task->name = row.name;
    task->version = row.version;
    task->url = juce::URL (row.url);
    task->isPlugin = row.isPlugin;
    task->sha256 = row.sha256;
    task->size = row.size;
    task->token = token;

    {
        const juce::ScopedLock sl (lock);
        tasks.push_back (task);
    }

    startPool();

    pool->addJob (std::function<juce::ThreadPoolJob::JobStatus()> ([this, task]
    {
        run (task);
        return juce::ThreadPoolJob::jobHasFinished;
    }));

    return task;
}

std::vector<std::shared_ptr<DownloadManager::Task>> DownloadManager::snapshot()
{
    const juce::ScopedLock sl (lock);

    if (tasks.size() > maxListedTasks)
        tasks.erase (tasks.begin(), tasks.end() - (std::ptrdiff_t) maxListedTasks);

    return tasks;
}

DownloadManager::Activity DownloadManager::activity()
{
    const juce::ScopedLock sl (lock);

    Activity result;
    double sum = 0.0;

    for (auto& task : tasks)
    {
        if (task->isActive())
        {
            ++result.activeCount;
            sum += task->progress.load();
        }
    }

    if (result.activeCount > 0)
        result.meanProgress = sum / result.activeCount;

    return result;
}

void DownloadManager::shutdown()
{
    if (pool == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);
        for (auto& task : tasks)
            task->cancelled = true;
    }

    // Tasks trimmed from the list are no longer reachable there; their jobs see this instead.
    stopping = true;

    // Every job looks at `stopping` at least every few megabytes, so this wait is short; a
    // pool whose jobs still ran would end by killing their threads. Queued jobs run too: they
    // end at once as cancelled, so every task still reaches its listener exactly once.
    while (pool->getNumJobs() > 0)
        juce::Thread::sleep (5);

    pool.reset();
}

void DownloadManager::run (std::shared_ptr<Task> task)
{
    if (task->cancelled || stopping)
        return fail (task, utf8 ("已取消"));

    task->state = downloading;

    // Every temporary file of the task is gone by the time its end is published.
    const auto outcome = downloadAndInstall (task);

    if (! outcome.ok)
        return fail (task, outcome.error);

    task->appInstalled = outcome.appInstalled;
    finish (task);
}

InstallOutcome DownloadManager::downloadAndInstall (const std::shared_ptr<Task>& task)
{
    // Nothing is fetched that can't be checked before it is unpacked or opened.
    if (task->sha256.isEmpty() || task->size <= 0)
        return { false, false, utf8 ("安装包校验失败") };

    const auto& places = installer->places();
    const auto kind = payloadKindOf (task->isPlugin, task->url);

    // Archives go to a folder of the task's own, which goes (with the archive) when this
    // returns; an installer goes to the user's download folder, where it is kept.
    std::unique_ptr<ScratchFolder> scratch;
    auto folder = places.downloadFolder;

    if (kind != PayloadKind::installerFile)
    {
        scratch = ScratchFolder::create (places.tempFolder, scratchprefix::download);
        folder = scratch != nullptr ? scratch->folder() : juce::File();
    }

    if (folder == juce::File() || ! folder.createDirectory())
        return { false, false, utf8 ("下载失败") };

    const auto downloaded = folder.getChildFile ("orvikhub-" + fileNameSafeId (task->id) + "-"
                                                 + juce::String (juce::Time::currentTimeMillis())
                                                 + downloadExtensionFor (kind, task->url));
    FileDownloadRequest request;
    request.url = task->url;
    request.destination = downloaded;
    request.expectedSize = task->size;
    request.expectedSha256 = task->sha256;
    request.stallSeconds = stallSeconds;
    request.shouldCancel = [this, task] { return task->cancelled || stopping; };
    request.isPaused = [task] { return task->paused.load(); };
    request.onProgress = [task] (juce::int64 received, juce::int64 total)
    {
        if (total > 0)
            task->progress = (double) received / (double) total;
    };

    const auto result = downloadFile (request);

    if (! result.ok())
        return { false, false, downloadFailureText (result) };

    const auto outcome = install (task, downloaded, kind);

    // A package that could not be installed or launched is of no further use.
    if (! outcome.ok)
        downloaded.deleteFile();

    return outcome;
}

InstallOutcome DownloadManager::install (const std::shared_ptr<Task>& task, const juce::File& downloaded, PayloadKind kind)
{
    auto cancelled = [this, task] { return task->cancelled || stopping; };

    switch (kind)
    {
        case PayloadKind::pluginArchive:
            task->state = installing;
            return installer->installPluginArchive (task->id, task->version, downloaded, cancelled);

        case PayloadKind::appArchive:
            task->state = installing;
            return installer->installAppArchive (task->id, task->version, downloaded, cancelled);

        case PayloadKind::installerFile:
            task->progress = 1.0;
            return installer->openInstaller (downloaded, task->url);
    }

    return {};
}

void DownloadManager::release (const Task& task)
{
    const juce::ScopedLock sl (lock);
    busyIds.removeString (task.id);
}

void DownloadManager::fail (const std::shared_ptr<Task>& task, const juce::String& text)
{
    task->error = text;
    release (*task); // before the end is visible, so that a retry seeing it is accepted
    task->state = failed;

    if (onTaskDone)
        onTaskDone (task, false);
}

void DownloadManager::finish (const std::shared_ptr<Task>& task)
{
    release (*task);
    task->state = done;

    if (onTaskDone)
        onTaskDone (task, true);
}
