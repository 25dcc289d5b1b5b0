/*
 * Turns a parsed catalog reply into product rows, an install record and log lines, and drops any
 * element whose id fails isSafeProductId. parseCatalogReply reads defensively: missing keys take
 * defaults, and an unusable reply yields an empty result. Each rejected id is kept in droppedIds
 * for the log. buildDisplayList then groups the rows under headers for the view. fillInstalls and
 * catalogLogLines build the id-to-version map and the diagnostic lines from the same reply.
 */
#include "CatalogParser.h"

#include "../service/ReplyJson.h"

namespace
{
    bool isControlCharacter (juce::juce_wchar c)
    {
        // C0 controls (below 0x20), DEL (0x7f) and the C1 range 0x80–0x9f.
        return c < 0x20 || (c >= 0x7f && c <= 0x9f);
    }

    juce::String textOf (const juce::var& element, const char* key)
    {
        return element.getProperty (key, {}).toString();
    }

    CatalogRow rowFrom (const juce::var& element, bool isPlugin)
    {
        CatalogRow row;
        row.id = textOf (element, "id");
        row.name = textOf (element, "name");
        row.desc = textOf (element, "desc");
        row.version = textOf (element, "version");
        row.url = textOf (element, "url");
        // Software rows are never free; a plugin counts as free when the key is missing.
        row.free = isPlugin && static_cast<bool> (element.getProperty ("free", true));
        row.isPlugin = isPlugin;
        row.isHeader = false;
        row.sha256 = textOf (element, "sha256");
        row.size = wholeNumberOr (element.getProperty ("size", 0), 0);
        return row;
    }

    const juce::Array<juce::var>& elementsOf (const juce::var& reply, const char* key)
    {
        // Static, so the returned reference stays valid when the key is absent or not an array.
        static const juce::Array<juce::var> none;
        const auto* array = reply.getProperty (key, {}).getArray();
        return array != nullptr ? *array : none;
    }

    CatalogRow headerRow (const juce::String& title)
    {
        CatalogRow row;
        row.name = title;
        row.free = true;
        row.isPlugin = true;
        row.isHeader = true;
        return row;
    }
}

bool isSafeProductId (const juce::String& id)
{
    // This is a substring test, so "a..b" is rejected too; the empty id passes every check and is
    // accepted.
    if (id == "." || id.contains ("..") || id.containsAnyOf ("/\\"))
        return false;

    for (auto p = id.getCharPointer(); ! p.isEmpty();)
        if (isControlCharacter (p.getAndAdvance()))
            return false;

    return true;
}

juce::String escapeForLog (const juce::String& id)
{
    juce::String escaped;

    for (auto p = id.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Backslashes are doubled, so an id holding the literal text \x07 logs as \\x07 and cannot
        // be mistaken for control character 0x07, which logs as \x07 (two hex digits,
        // zero-padded).
        if (c == '\\')
            escaped << "\\\\";
        else if (isControlCharacter (c))
            escaped << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else
            escaped += c;
    }

    return escaped;
}

CatalogReply parseCatalogReply (const juce::var& parsed)
{
    CatalogReply reply;

    // When the reply is not an object, or its ok is missing or false, usable stays false and every
    // list stays empty.
    if (! parsed.isObject() || ! static_cast<bool> (parsed.getProperty ("ok", false)))
        return reply;

    reply.usable = true;

    // Records each rejected id as a side effect, so droppedIds lists the rejects of both groups in
    // reply order.
    const auto keep = [&reply] (const CatalogRow& row)
    {
        if (isSafeProductId (row.id))
            return true;

        reply.droppedIds.add (row.id);
        return false;
    };

    for (auto& element : elementsOf (parsed, "plugins"))
    {
        auto row = rowFrom (element, true);

        if (keep (row))
            reply.plugins.push_back (std::move (row));
    }

    for (auto& element : elementsOf (parsed, "software"))
    {
        auto row = rowFrom (element, false);

        // keep runs first, so an unsafe id is listed as dropped even when its url is empty; a row
        // that passes but has no url is left out without a log entry.
        if (keep (row) && row.url.isNotEmpty())
            reply.software.push_back (std::move (row));
    }

    if (auto* record = parsed.getProperty ("installs", {}).getDynamicObject())
    {
        for (auto& property : record->getProperties())
        {
            const auto id = property.name.toString();
            const auto version = property.value.toString();
            // The linear search keeps first-seen order: a repeated id overwrites its version in
            // place instead of adding a second entry.
            auto existing = std::find_if (reply.installs.begin(), reply.installs.end(),
                                          [&id] (const auto& entry) { return entry.first == id; });

            if (existing != reply.installs.end())
                existing->second = version;
            else
                reply.installs.emplace_back (id, version);
        }
    }

    return reply;
}

std::vector<CatalogRow> buildDisplayList (const std::vector<CatalogRow>& plugins,
                                          const std::vector<CatalogRow>& software)
{
    std::vector<CatalogRow> rows;
    // Room for every row plus the two possible headers.
    rows.reserve (plugins.size() + software.size() + 2);

    // Software comes before plugins. Example: 3 plugins and no software give 4 rows, the plugin
    // header followed by the 3 plugins.
    if (! software.empty())
    {
        rows.push_back (headerRow (juce::String::fromUTF8 ("大件软件")));
        rows.insert (rows.end(), software.begin(), software.end());
    }

    if (! plugins.empty())
    {
        rows.push_back (headerRow (juce::String::fromUTF8 ("音频插件")));
        rows.insert (rows.end(), plugins.begin(), plugins.end());
    }

    return rows;
}

void fillInstalls (InstallsMap& map, const CatalogReply& reply)
{
    // Cleared first, so ids absent from this reply disappear from the map.
    map.clear();

    for (auto& [id, version] : reply.installs)
        map.set (id, version);
}

juce::String installsLogLine (const InstallsMap& installs)
{
    juce::String line;
    line << "installs(" << installs.size() << "):";

    for (InstallsMap::Iterator entry (installs); entry.next();)
        line << " " << entry.getKey() << "=" << entry.getValue();

    return line;
}

juce::StringArray catalogLogLines (const CatalogReply& reply,
                                   const std::function<bool (const juce::String&)>& bundleMatches,
                                   const std::function<juce::String (const juce::String&)>& marker)
{
    juce::StringArray lines;

    if (! reply.usable)
        return lines;

    for (auto& id : reply.droppedIds)
        lines.add ("drop unsafe id: " + escapeForLog (id));

    // Built with installsHashSlots so that the logged order matches the order of the window's map.
    InstallsMap installs (installsHashSlots);
    fillInstalls (installs, reply);
    lines.add (installsLogLine (installs));

    for (auto& row : reply.plugins)
    {
        juce::String line;
        // dir and marker come from the caller's disk checks, one call of each per plugin row;
        // software rows get no line.
        line << "row " << row.id << " v" << row.version
             << " free=" << (row.free ? "1" : "0")
             << " dir=" << (bundleMatches (row.id) ? "1" : "0")
             << " marker=" << marker (row.id);
        lines.add (line);
    }

    return lines;
}
