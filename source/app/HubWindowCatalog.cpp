// HubWindow's catalog members: the fetch, the hand-back to the list, install detection
// and row state. The rules live in the catalog module; these are thin wrappers over them.

#include "HubWindow.h"

#include "../catalog/CatalogParser.h"
#include "../catalog/InstallDetection.h"
#include "../catalog/VersionMarkers.h"
#include "../platform/PlatformTable.h"
#include "../service/HubLog.h"
#include "../service/SiteAddress.h"

namespace
{
    InstallProbe probeOf (const HubWindow& window)
    {
        InstallProbe probe;
        probe.recorded = [&window] (const juce::String& id, juce::String& version) { return window.recordedInstall (id, version); };
        probe.marker = [] (const juce::String& id) { return markerVersion (id); };
        probe.bundleMatches = [&window] (const juce::String& id) { return window.vst3DirMatches (id); };
        probe.softwarePaths = [] (const juce::String& id) { return softwareDirs (id); };
        return probe;
    }
}

bool HubWindow::recordedInstall (const juce::String& id, juce::String& versionOut) const
{
    const juce::ScopedLock guard (installsLock);

    if (! installs.contains (id))
        return false;

    versionOut = installs[id];
    return true;
}

bool HubWindow::isInstalled (const CatalogRow& row) const
{
    return isInstalledBy (row, probeOf (*this));
}

bool HubWindow::vst3DirMatches (const juce::String& id) const
{
    return ::vst3DirMatches (id);
}

juce::String HubWindow::normName (const juce::String& text)
{
    return ::normName (text);
}

RowState HubWindow::stateOf (const CatalogRow& row) const
{
    return stateFor (row, probeOf (*this));
}

juce::String HubWindow::installedVersion (const CatalogRow& row) const
{
    return installedVersionFor (row, probeOf (*this));
}

void HubWindow::fetchCatalog (const juce::String& sessionToken)
{
    const auto url = hubServiceUrl ("/catalog?platform=" + juce::String (currentPlatform().platformName));
    const auto text = httpGet (url, sessionToken, &workerCancel);

    // Asked to stop (the window is closing): an aborted request is no reply to store.
    if (threadShouldExit())
        return;

    const auto reply = parseCatalogReply (juce::JSON::parse (text));

    // Built aside and swapped in, so that a reader never sees the record half filled.
    InstallsMap fresh (installsHashSlots);
    fillInstalls (fresh, reply);

    {
        const juce::ScopedLock guard (installsLock);
        installs.swapWith (fresh);
    }

    const auto lines = catalogLogLines (reply,
                                        [this] (const juce::String& id) { return vst3DirMatches (id); },
                                        [] (const juce::String& id) { return markerVersion (id); });

    for (auto& line : lines)
        hubLog (line);

    {
        const juce::ScopedLock guard (catalogLock);
        pluginRows = reply.plugins;
        softwareRows = reply.software;
    }

    // weakSelf was made on the message thread; copying it here only shares its reference.
    juce::MessageManager::callAsync ([safe = weakSelf, rows = buildDisplayList (reply.plugins, reply.software)] () mutable
    {
        if (auto* window = safe.getComponent())
            window->deliverCatalog (std::move (rows));
    });
}

void HubWindow::deliverCatalog (std::vector<CatalogRow> displayRows)
{
    auto& page = *itemsPage;
    const auto oldIndex = page.selectedIndex;
    const bool hadProduct = juce::isPositiveAndBelow (oldIndex, (int) page.rows.size())
                         && ! page.rows[(size_t) oldIndex].isHeader;
    const auto rememberedId = juce::isPositiveAndBelow (oldIndex, (int) page.rows.size())
                            ? page.rows[(size_t) oldIndex].id
                            : juce::String();

    page.rows = std::move (displayRows);
    page.resized();
    page.syncHeight();
    page.repaint();

    if (rememberedId.isNotEmpty())
    {
        const auto match = std::find_if (page.rows.begin(), page.rows.end(),
                                         [&rememberedId] (const CatalogRow& row) { return row.id == rememberedId; });

        if (match != page.rows.end())
        {
            if (! match->isHeader)
            {
                page.selectedIndex = (int) std::distance (page.rows.begin(), match);
                page.repaint();
                detailPanel.setRow (*match);
            }

            return;
        }
    }

    // The selected product is gone: its old index would now point at another row
    // while the detail panel still shows the old one.
    if (hadProduct)
    {
        page.selectedIndex = -1;
        selectFirstProductIfNone();
    }
}
