/*
 * Table tests for the catalog reply parser. Each ParseCase gives reply JSON and the expected
 * usable flag, plugin and software rows, install record, display list and log lines. describe
 * flattens a row into one pipe-separated line, so whole row lists compare as string vectors. The
 * remaining tests pin the display list's header rows, how fillInstalls replaces a map, which
 * product ids count as safe, and how ids are escaped for log lines.
 */
#include "catalog/CatalogParser.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // One line per row, so a table can state a whole row list at once.
    std::string describe (const CatalogRow& row)
    {
        // Header rows print only their title, which is all the display list gives them.
        if (row.isHeader)
            return "# " + row.name.toStdString();

        return (row.id + "|" + row.name + "|" + row.desc + "|" + row.version + "|" + row.url
                + "|free=" + (row.free ? "1" : "0") + "|plugin=" + (row.isPlugin ? "1" : "0")
                + "|" + row.sha256 + "|" + juce::String (row.size)).toStdString();
    }

    std::vector<std::string> describeAll (const std::vector<CatalogRow>& rows)
    {
        std::vector<std::string> lines;
        for (auto& row : rows)
            lines.push_back (describe (row));
        return lines;
    }

    std::vector<std::string> toStd (const juce::StringArray& lines)
    {
        std::vector<std::string> result;
        for (auto& line : lines)
            result.push_back (line.toStdString());
        return result;
    }

    std::string u8 (const char* text)
    {
        return juce::String::fromUTF8 (text).toStdString();
    }

    // Fixed install checks for the diagnostic lines: "tape" has a bundle, "air-eq" a marker.
    bool fakeBundle (const juce::String& id)  { return id == "tape"; }
    juce::String fakeMarker (const juce::String& id) { return id == "air-eq" ? "1.1" : ""; }

    // The installs pairs are compared in order. In logLines the installs line is compared
    // order-free and every other line exactly.
    struct ParseCase
    {
        const char* name;
        const char* json;
        bool usable;
        std::vector<std::string> plugins, software;
        std::vector<std::pair<std::string, std::string>> installs;
        std::vector<std::string> display;
        std::vector<std::string> logLines;
    };

    // Group titles as buildDisplayList emits them, after describe adds "# ".
    const std::string pluginsHeader = u8 ("# 音频插件");
    const std::string softwareHeader = u8 ("# 大件软件");

    // The cases show these rules. Plugins without a url are kept while software without one is
    // dropped. free is 1 for plugins and 0 for software regardless of the reply. Software comes
    // first in the display list. A missing or false ok empties everything. Numbers and booleans
    // become text. Non-array groups count as empty. Unsafe ids are dropped and logged escaped,
    // while install keys are not filtered.
    const std::vector<ParseCase> parseCases {
        { "OnlyPlugins",
          R"({"ok":true,"plugins":[
               {"id":"air-eq","name":"Air EQ","desc":"bright","version":"1.2","url":"https://h/a.zip","free":false,"sha256":"ab12","size":1234},
               {"id":"tape","name":"Tape","url":""}]})",
          true,
          { "air-eq|Air EQ|bright|1.2|https://h/a.zip|free=0|plugin=1|ab12|1234",
            "tape|Tape||||free=1|plugin=1||0" },
          {}, {},
          { pluginsHeader, "air-eq|Air EQ|bright|1.2|https://h/a.zip|free=0|plugin=1|ab12|1234",
            "tape|Tape||||free=1|plugin=1||0" },
          { "installs(0):", "row air-eq v1.2 free=0 dir=0 marker=1.1", "row tape v free=1 dir=1 marker=" } },

        { "OnlySoftwareDropsElementsWithoutUrl",
          R"({"ok":true,"software":[
               {"id":"marlow","name":"Marlow","desc":"daw","version":"3.0","url":"https://h/m.zip","free":true},
               {"id":"nourl","name":"No url"},
               {"id":"emptyurl","url":""}]})",
          true,
          {},
          { "marlow|Marlow|daw|3.0|https://h/m.zip|free=0|plugin=0||0" },
          {},
          { softwareHeader, "marlow|Marlow|daw|3.0|https://h/m.zip|free=0|plugin=0||0" },
          { "installs(0):" } },

        { "BothPutSoftwareFirst",
          R"({"ok":true,
              "plugins":[{"id":"tape","version":"2","url":"p"}],
              "software":[{"id":"marlow","url":"s"}],
              "installs":{"tape":"1.9"}})",
          true,
          { "tape|||2|p|free=1|plugin=1||0" },
          { "marlow||||s|free=0|plugin=0||0" },
          { { "tape", "1.9" } },
          { softwareHeader, "marlow||||s|free=0|plugin=0||0", pluginsHeader, "tape|||2|p|free=1|plugin=1||0" },
          { "installs(1): tape=1.9", "row tape v2 free=1 dir=1 marker=" } },

        { "OkFalseIgnoresProducts",
          R"({"ok":false,"plugins":[{"id":"tape","url":"p"}],"software":[{"id":"m","url":"s"}],"installs":{"tape":"1"}})",
          false, {}, {}, {}, {}, {} },

        { "OkMissing",
          R"({"plugins":[{"id":"tape"}]})",
          false, {}, {}, {}, {}, {} },

        { "NotAnObject",
          R"([{"ok":true}])",
          false, {}, {}, {}, {}, {} },

        { "NotJson",
          "<html>502</html>",
          false, {}, {}, {}, {}, {} },

        { "MissingKeysGiveDefaults",
          R"({"ok":true,"plugins":[{},7],"software":[{"url":"s"}]})",
          true,
          { "|||||free=1|plugin=1||0", "|||||free=1|plugin=1||0" },
          { "||||s|free=0|plugin=0||0" },
          {},
          { softwareHeader, "||||s|free=0|plugin=0||0", pluginsHeader, "|||||free=1|plugin=1||0", "|||||free=1|plugin=1||0" },
          { "installs(0):", "row  v free=1 dir=0 marker=", "row  v free=1 dir=0 marker=" } },

        { "NumbersBecomeText",
          R"({"ok":true,"plugins":[{"id":7,"name":1.5,"desc":true,"version":2,"url":"u","free":0,"sha256":12,"size":"4096"}],
              "software":[{"id":"s","url":3,"size":5000000000}]})",
          true,
          { "7|1.5|1|2|u|free=0|plugin=1|12|4096" },
          { "s||||3|free=0|plugin=0||5000000000" },
          {},
          { softwareHeader, "s||||3|free=0|plugin=0||5000000000", pluginsHeader, "7|1.5|1|2|u|free=0|plugin=1|12|4096" },
          { "installs(0):", "row 7 v2 free=0 dir=0 marker=" } },

        { "NonArrayValuesCountAsEmpty",
          R"({"ok":true,"plugins":{"id":"tape"},"software":"marlow","installs":["tape"]})",
          true, {}, {}, {}, {},
          { "installs(0):" } },

        { "InstallsWithANumber",
          R"({"ok":true,"installs":{"x":2}})",
          true, {}, {}, { { "x", "2" } }, {},
          { "installs(1): x=2" } },

        { "InstallsDuplicateKeepsLastValue",
          R"({"ok":true,"installs":{"a":"1.0","b":true,"a":"2.0"}})",
          true, {}, {}, { { "a", "2.0" }, { "b", "1" } }, {},
          { "installs(2): a=2.0 b=1" } },

        { "UnsafeIdsAreDroppedAndLogged",
          R"({"ok":true,
              "plugins":[{"id":"../evil","url":"p"},{"id":"a/b"},{"id":"a\\b"},{"id":"x\u0001y"},{"id":"."},{"id":".."},
                         {"id":"ok.id"},{"id":""},{"id":"~home"},{"id":".hidden"}],
              "software":[{"id":"/opt/x","url":"s"},{"id":"fine","url":"s"}],
              "installs":{"../evil":"1"}})",
          true,
          { "ok.id|||||free=1|plugin=1||0", "|||||free=1|plugin=1||0", "~home|||||free=1|plugin=1||0", ".hidden|||||free=1|plugin=1||0" },
          { "fine||||s|free=0|plugin=0||0" },
          { { "../evil", "1" } },
          { softwareHeader, "fine||||s|free=0|plugin=0||0", pluginsHeader,
            "ok.id|||||free=1|plugin=1||0", "|||||free=1|plugin=1||0", "~home|||||free=1|plugin=1||0", ".hidden|||||free=1|plugin=1||0" },
          { "drop unsafe id: ../evil", "drop unsafe id: a/b", "drop unsafe id: a\\\\b", "drop unsafe id: x\\x01y",
            "drop unsafe id: .", "drop unsafe id: ..", "drop unsafe id: /opt/x",
            "installs(1): ../evil=1",
            "row ok.id v free=1 dir=0 marker=", "row  v free=1 dir=0 marker=", "row ~home v free=1 dir=0 marker=",
            "row .hidden v free=1 dir=0 marker=" } },
    };

    // The installs line lists the record in hash order; compare its entries as a set.
    std::pair<std::string, std::multiset<std::string>> splitInstallsLine (const std::string& line)
    {
        // Splits on single spaces with no quote characters. The "installs(N):" token is kept apart
        // and the rest form a multiset, so "installs(2): a=2.0 b=1" equals "installs(2): b=1
        // a=2.0".
        auto tokens = juce::StringArray::fromTokens (juce::String (line), " ", "");
        std::pair<std::string, std::multiset<std::string>> parts { tokens[0].toStdString(), {} };
        for (int i = 1; i < tokens.size(); ++i)
            parts.second.insert (tokens[i].toStdString());
        return parts;
    }

    void PrintTo (const ParseCase& c, std::ostream* out) { *out << c.name; }

    class CatalogParse : public testing::TestWithParam<ParseCase> {};
}

TEST_P (CatalogParse, ReadsReplyIntoRowsRecordDisplayListAndLog)
{
    const auto& c = GetParam();
    // The JSON text is decoded as UTF-8 before parsing, so non-ASCII names survive.
    const auto reply = parseCatalogReply (juce::JSON::parse (juce::String::fromUTF8 (c.json)));

    EXPECT_EQ (reply.usable, c.usable);
    EXPECT_EQ (describeAll (reply.plugins), c.plugins);
    EXPECT_EQ (describeAll (reply.software), c.software);

    std::vector<std::pair<std::string, std::string>> installs;
    // Compared as an ordered vector, so each case lists its pairs in the order reply.installs
    // yields them.
    for (auto& [id, version] : reply.installs)
        installs.emplace_back (id.toStdString(), version.toStdString());
    EXPECT_EQ (installs, c.installs);

    EXPECT_EQ (describeAll (buildDisplayList (reply.plugins, reply.software)), c.display);

    // The fixed checks decide dir= and marker=: only tape gets dir=1 and only air-eq gets
    // marker=1.1.
    auto lines = toStd (catalogLogLines (reply, fakeBundle, fakeMarker));
    // ASSERT stops the test before the loop indexes the expected lines when the counts differ.
    ASSERT_EQ (lines.size(), c.logLines.size());

    for (size_t i = 0; i < lines.size(); ++i)
    {
        // rfind at position 0 is a prefix test for the installs line.
        if (c.logLines[i].rfind ("installs(", 0) == 0)
            EXPECT_EQ (splitInstallsLine (lines[i]), splitInstallsLine (c.logLines[i])) << lines[i];
        else
            EXPECT_EQ (lines[i], c.logLines[i]);
    }
}

INSTANTIATE_TEST_SUITE_P (Replies, CatalogParse, testing::ValuesIn (parseCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (CatalogDisplayList, HeaderRowsCarryOnlyTheirTitleAndAllThreeFlags)
{
    CatalogRow plugin;
    plugin.id = "tape";
    CatalogRow software;
    software.id = "marlow";
    software.isPlugin = false;
    software.free = false;

    const auto rows = buildDisplayList ({ plugin }, { software });
    ASSERT_EQ (rows.size(), 4u);

    // Indices 0 and 2 are the software and plugin headers, because software comes first.
    for (auto index : { 0, 2 })
    {
        const auto& header = rows[(size_t) index];
        // Header rows carry isPlugin and free set true even for the software group.
        EXPECT_TRUE (header.isHeader && header.isPlugin && header.free);
        EXPECT_TRUE (header.id.isEmpty() && header.desc.isEmpty() && header.version.isEmpty()
                     && header.url.isEmpty() && header.sha256.isEmpty());
        EXPECT_EQ (header.size, 0);
    }

    EXPECT_EQ (rows[0].name, juce::String::fromUTF8 ("大件软件"));
    EXPECT_EQ (rows[2].name, juce::String::fromUTF8 ("音频插件"));
    EXPECT_FALSE (rows[1].isHeader || rows[3].isHeader);
}

TEST (CatalogDisplayList, EmptyGroupsGiveAnEmptyList)
{
    EXPECT_TRUE (buildDisplayList ({}, {}).empty());
}

TEST (CatalogInstalls, FillReplacesThePreviousRecord)
{
    InstallsMap map (installsHashSlots);
    // An entry that is absent from the reply shows that fill clears the old contents. The numeric
    // 3 for y is stored as the text "3".
    map.set ("old", "1.0");

    const auto reply = parseCatalogReply (juce::JSON::parse (R"({"ok":true,"installs":{"x":"2.0","y":3}})"));
    fillInstalls (map, reply);

    EXPECT_EQ (map.size(), 2);
    EXPECT_FALSE (map.contains ("old"));
    EXPECT_EQ (map["x"], "2.0");
    EXPECT_EQ (map["y"], "3");
}

TEST (CatalogProductIds, SafeIdsAreThoseThatStayOnePlainFileName)
{
    // Passing ids include the empty id, leading dots or tildes and non-ASCII letters. Failing ids
    // include any run of two dots, either slash, tab, newline, 0x7f and 0x85.
    const std::vector<std::pair<juce::String, bool>> cases {
        { "", true },
        { "air-eq", true },
        { "a.b", true },
        { ".hidden", true },
        { "~user", true },
        { juce::String::fromUTF8 ("混响"), true },
        { ".", false },
        { "..", false },
        { "...", false },
        { "a..b", false },
        { "a/b", false },
        { "/", false },
        { "a\\b", false },
        { "tab\there", false },
        { "line\nbreak", false },
        { juce::String::charToString (0x7f), false },
        { "next" + juce::String::charToString (0x85), false },
    };

    for (auto& [id, safe] : cases)
        EXPECT_EQ (isSafeProductId (id), safe) << escapeForLog (id);
}

TEST (CatalogProductIds, LogEscapingKeepsOneLineAndIsUnambiguous)
{
    // A backslash is doubled, and control characters become \x with two lowercase hex digits, such
    // as newline as \x0a. The result stays on one line and a literal backslash cannot pass for an
    // escape.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "plain", "plain" },
        { "a\\b", "a\\\\b" },
        { "a\nb\rc", "a\\x0ab\\x0dc" },
        { juce::String::fromUTF8 ("混\x1b响"), juce::String::fromUTF8 ("混\\x1b响") },
    };

    for (auto& [id, escaped] : cases)
        EXPECT_EQ (escapeForLog (id), escaped);
}
