// The catalog reply, from its bytes to the rows, install record and log lines the hub keeps.
#include "FuzzSupport.h"

#include "catalog/CatalogParser.h"
#include "service/ReplyJson.h"

using fuzzcheck::expect;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Bytes become text, then JSON, then the parsed reply every check below reads.
    const auto reply = parseCatalogReply (parseReplyJson (fuzzsupport::replyText (data, size)));

    if (! reply.usable)
        expect (reply.plugins.empty() && reply.software.empty() && reply.installs.empty() && reply.droppedIds.isEmpty(),
                "an unusable reply holds nothing");

    // Row ids become parts of file names.
    for (auto& row : reply.plugins)
        expect (isSafeProductId (row.id) && row.isPlugin && ! row.isHeader, "plugin row");

    for (auto& row : reply.software)
        expect (isSafeProductId (row.id) && ! row.isPlugin && ! row.free && ! row.isHeader && row.url.isNotEmpty(),
                "software row");

    // Every dropped id must be one that fails the same safety test the kept rows pass.
    for (auto& id : reply.droppedIds)
        expect (! isSafeProductId (id), "a dropped id is unsafe");

    InstallsMap installs (installsHashSlots);
    fillInstalls (installs, reply);
    // An equal count means no two install entries share an id, since duplicates would collapse
    // into one map entry.
    expect (installs.size() == (int) reply.installs.size(), "install record ids are unique");

    const auto rows = buildDisplayList (reply.plugins, reply.software);
    // One header per non-empty group: 3 plugins and no software give 4 display rows.
    const auto headers = (reply.plugins.empty() ? 0u : 1u) + (reply.software.empty() ? 0u : 1u);
    expect (rows.size() == reply.plugins.size() + reply.software.size() + headers, "display list length");

    // The callbacks report nothing installed and an empty version for every id.
    const auto lines = catalogLogLines (reply, [] (const juce::String&) { return false; },
                                        [] (const juce::String&) { return juce::String(); });
    // For a usable reply with 2 dropped ids and 3 plugins, 6 lines are expected.
    expect (reply.usable ? lines.size() == reply.droppedIds.size() + 1 + (int) reply.plugins.size() : lines.isEmpty(),
            "one log line per dropped id, the record and each plugin");

    for (auto& id : reply.droppedIds)
        expect (! escapeForLog (id).containsAnyOf ("\r\n"), "an escaped id fits on one line");

    return 0;
}
