/*
 * Checks that CatalogState turns a usable catalog reply into plugin rows, software rows and a
 * per-id install record, and that a reply it cannot use leaves no rows and no record. Each test
 * runs under a temporary home, so anything the state writes lands in a throwaway folder.
 */
#include "catalog/CatalogState.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
const char* const usableReply = R"({"ok":true,
    "plugins":[{"id":"air-eq","name":"Air EQ","version":"2.0","url":"https://x/a.zip"}],
    "software":[{"id":"marlow","name":"Marlow","version":"1.0","url":"https://x/m.zip"}],
    "installs":{"air-eq":"1.0"}})";

TEST (CatalogStateReplies, AUsableReplyFillsRowsAndRecordAndAnUnusableOneEmptiesThem)
{
    TemporaryHome home;
    CatalogState state;

    auto display = state.applyReply (usableReply);
    ASSERT_EQ (display.size(), 4u);
    EXPECT_EQ (state.pluginRows().size(), 1u);
    EXPECT_EQ (state.softwareRows().size(), 1u);
    // The reply records air-eq at 1.0 while the catalog offers 2.0, so the row reads as
    // upgradable.
    EXPECT_EQ (state.stateOf (state.pluginRows()[0]), RowState::upgradable);

    state.setRecordedInstall ("air-eq", "2.0");
    // Recording the catalog's own version, 2.0, moves the same row to installed.
    EXPECT_EQ (state.stateOf (state.pluginRows()[0]), RowState::installed);

    // Each case first reloads the usable reply, so the empty results below prove that the unusable
    // reply cleared rows and record that were really there.
    for (auto* unusable : { "", "{\"ok\":false}", "not json", "[1,2]" })
    {
        state.applyReply (usableReply);
        EXPECT_TRUE (state.applyReply (unusable).empty()) << unusable;
        EXPECT_TRUE (state.pluginRows().empty()) << unusable;
        EXPECT_TRUE (state.softwareRows().empty()) << unusable;

        juce::String version;
        EXPECT_FALSE (state.recordedInstall ("air-eq", version)) << unusable;
    }
}

TEST (CatalogStateReplies, ADeeplyNestedReplyIsNoReplyInsteadOfACrash)
{
    TemporaryHome home;
    CatalogState state;

    // About a million opening brackets must fail like any unusable reply instead of running the
    // parser out of stack.
    EXPECT_TRUE (state.applyReply ("{\"ok\":true,\"plugins\":" + juce::String::repeatedString ("[", 1 << 20)).empty());
    EXPECT_TRUE (state.pluginRows().empty());
}
} // namespace
