/*
 * Holds the last catalog reply behind two locks and answers install questions from it. fetch and
 * applyReply run on a worker. The new install map is built outside its lock and swapped in, the
 * log lines are written, and then the row lists are replaced. Readers on other threads copy out
 * under the same locks. Each install query builds a fresh InstallProbe that reads the service
 * record through recordedInstall.
 */
#include "CatalogState.h"

#include "VersionMarkers.h"
#include "../platform/PlatformTable.h"
#include "../service/HttpClient.h"
#include "../service/HubLog.h"
#include "../service/ReplyJson.h"
#include "../service/SiteAddress.h"

std::vector<CatalogRow> CatalogState::fetch (const juce::String& token, HttpCancel* cancel)
{
    const auto url = hubServiceUrl ("/catalog?platform=" + juce::String (currentPlatform().platformName));
    const auto text = httpGet (url, token, cancel);

    // An aborted request (the window is closing) is no reply to store.
    if (cancel != nullptr && cancel->isCancelled())
        return {};

    // Reached only when the request was not cancelled; a reply that parseCatalogReply finds
    // unusable still empties both the rows and the record.
    return applyReply (text);
}

std::vector<CatalogRow> CatalogState::applyReply (const juce::String& replyText)
{
    const auto reply = parseCatalogReply (parseReplyJson (replyText));

    InstallsMap fresh (installsHashSlots);
    fillInstalls (fresh, reply);

    {
        const juce::ScopedLock guard (installsLock);
        // Swapping keeps the lock brief; the old map leaves with fresh when the function returns.
        installs.swapWith (fresh);
    }

    // Runs outside both locks, because the checks it calls read the disk.
    for (auto& line : catalogLogLines (reply, [] (const juce::String& id) { return vst3DirMatches (id); },
                                       [] (const juce::String& id) { return markerVersion (id); }))
        hubLog (line);

    {
        const juce::ScopedLock guard (catalogLock);
        plugins = reply.plugins;
        software = reply.software;
    }

    return buildDisplayList (reply.plugins, reply.software);
}

std::vector<CatalogRow> CatalogState::pluginRows() const
{
    const juce::ScopedLock guard (catalogLock);
    return plugins;
}

std::vector<CatalogRow> CatalogState::softwareRows() const
{
    const juce::ScopedLock guard (catalogLock);
    return software;
}

bool CatalogState::recordedInstall (const juce::String& id, juce::String& versionOut) const
{
    const juce::ScopedLock guard (installsLock);

    // contains and the lookup sit under one lock, so a concurrent swap cannot slip between them.
    if (! installs.contains (id))
        return false;

    versionOut = installs[id];
    return true;
}

void CatalogState::setRecordedInstall (const juce::String& id, const juce::String& version)
{
    const juce::ScopedLock guard (installsLock);

    if (version.isEmpty())
        installs.remove (id);
    else
        installs.set (id, version);
}

InstallProbe CatalogState::probe() const
{
    // The lambda captures this, so a probe must not outlive this object.
    return InstallProbe::forCurrentUser ([this] (const juce::String& id, juce::String& version)
                                         { return recordedInstall (id, version); });
}

bool CatalogState::isInstalled (const CatalogRow& row) const
{
    return isInstalledBy (row, probe());
}

juce::String CatalogState::installedVersion (const CatalogRow& row) const
{
    return installedVersionFor (row, probe());
}

RowState CatalogState::stateOf (const CatalogRow& row) const
{
    return stateFor (row, probe());
}
