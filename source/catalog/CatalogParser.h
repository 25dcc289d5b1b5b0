#pragma once

#include "CatalogRow.h"

#include <functional>
#include <utility>
#include <vector>

/** The service's install record: product id -> installed version. */
using InstallsMap = juce::HashMap<juce::String, juce::String>;

/** Slot count of every InstallsMap the hub builds. The catalog log line lists the
    record in the map's iteration order, which depends on the slot count, so the
    diagnostic map and the hub window's map must be built alike.
*/
constexpr int installsHashSlots = 101;

/** What one catalog reply holds, read defensively: every key has a default. */
struct CatalogReply
{
    bool usable = false;                  // an object whose "ok" is true
    std::vector<CatalogRow> plugins;      // reply order
    std::vector<CatalogRow> software;     // reply order, only elements with a url
    std::vector<std::pair<juce::String, juce::String>> installs; // first-seen order, later duplicates overwrite
    juce::StringArray droppedIds;         // elements left out because their id is unsafe
};

/** True when `id` can be used as part of a file name without changing what the path
    does: no "/", "\", "..", no control character, and not ".". The empty id is safe.
*/
bool isSafeProductId (const juce::String& id);

/** Reads a parsed catalog reply. Never fails: anything malformed reads as empty. Pure. */
CatalogReply parseCatalogReply (const juce::var& parsed);

/** Group headers "大件软件" and "音频插件", each followed by its rows; an empty group has no header. */
std::vector<CatalogRow> buildDisplayList (const std::vector<CatalogRow>& plugins,
                                          const std::vector<CatalogRow>& software);

/** Clears `map` and stores the reply's install record in reply order. */
void fillInstalls (InstallsMap& map, const CatalogReply& reply);

/** "installs(N):" followed by " id=version" for every entry, in the map's iteration order. */
juce::String installsLogLine (const InstallsMap& installs);

/** The diagnostic lines of one catalog fetch, in the order they go to the request log:
    one per dropped id, the install record, then one per plugin row. None for an unusable reply.
    `bundleMatches` and `marker` are the install checks of the per-user VST3 folder and
    the version markers; they are called once per plugin row.
*/
juce::StringArray catalogLogLines (const CatalogReply& reply,
                                   const std::function<bool (const juce::String&)>& bundleMatches,
                                   const std::function<juce::String (const juce::String&)>& marker);

/** `id` with control characters and backslashes escaped, so that it fits on one log line. */
juce::String escapeForLog (const juce::String& id);
