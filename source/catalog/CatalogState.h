#pragma once

#include "CatalogParser.h"
#include "InstallDetection.h"

#include <vector>

class HttpCancel;

/** What the hub knows of the catalog: the plugin and software rows of the last reply, the
    service's install record (`installs`), and the install state of a row worked out from
    them with the markers and folders on disk.

    The fetch runs on a worker thread while the views read: every member function is safe
    from any thread. A reply is built aside and swapped in, so a reader never sees it half done.
*/
class CatalogState
{
public:
    CatalogState() = default;

    /** Requests the catalog with `token`, applies the reply and returns the display list
        (group headers and rows). Blocks: worker thread only.
    */
    std::vector<CatalogRow> fetch (const juce::String& token, HttpCancel* cancel);

    /** Applies one reply text: rows and install record replaced (both empty when the reply
        is unusable), diagnostic lines written to the request log. Returns the display list.
    */
    std::vector<CatalogRow> applyReply (const juce::String& replyText);

    std::vector<CatalogRow> pluginRows() const;
    std::vector<CatalogRow> softwareRows() const;

    /** The service's record for `id`: true and its version when it holds one. */
    bool recordedInstall (const juce::String& id, juce::String& versionOut) const;

    /** Records (or, with an empty version, forgets) what was just installed or removed. */
    void setRecordedInstall (const juce::String& id, const juce::String& version);

    bool isInstalled (const CatalogRow& row) const;
    juce::String installedVersion (const CatalogRow& row) const;
    RowState stateOf (const CatalogRow& row) const;

private:
    InstallProbe probe() const;

    mutable juce::CriticalSection catalogLock;
    std::vector<CatalogRow> plugins, software;

    mutable juce::CriticalSection installsLock;
    InstallsMap installs { installsHashSlots };

    JUCE_DECLARE_NON_COPYABLE (CatalogState)
};
