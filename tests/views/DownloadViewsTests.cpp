/*
 * Tests the download views: percentage text, RowButton faces and clicks, the DetailPanel context
 * menu, its menu choices and action button, and the DownloadBadge and TaskPop painting and
 * hit-testing. Most tests render a component into an image through testpixels and check colours at
 * fixed coordinates, so the expected numbers depend on layout constants inside the views. FakeHost
 * implements DetailPanel::Host with a fixed RowState and task list, and it records the row ids
 * passed to onRowAction and uninstall. Tasks built by makeTask match a panel row only when their
 * id equals the row id, which is "a" in most tests.
 */
#include "support/PixelHelpers.h"

#include "views/DetailPanel.h"
#include "views/DownloadBadge.h"
#include "views/Palette.h"
#include "views/TaskMenu.h"
#include "views/TaskPop.h"

#include <gtest/gtest.h>

using testpixels::pixelIs;
using Task = DownloadManager::Task;

namespace
{
    // juce::String's plain char* constructor expects ASCII, so the non-ASCII expected menu labels
    // go through fromUTF8 to compare equal with the views' labels.
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    // Builds a task with the given id, state, progress and paused flag, and derives its name from
    // the id; every other field keeps the Task default.
    std::shared_ptr<Task> makeTask (const juce::String& id, int state, double progress = 0.0, bool paused = false)
    {
        auto task = std::make_shared<Task>();
        task->id = id;
        task->name = "Product " + id;
        task->state = state;
        task->progress = progress;
        task->paused = paused;
        return task;
    }

    // Flattens the top-level items into "id text" strings, for example "3 " plus the label of item
    // 3, so one StringArray comparison checks both the ids and the labels in menu order.
    juce::StringArray itemTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
        return texts;
    }

    struct FakeHost : hubviews::DetailPanel::Host
    {
        RowState stateOf (const CatalogRow&) const override { return state; }
        // Every state except notInstalled counts as installed, so an upgradable row is also
        // installed.
        bool isInstalled (const CatalogRow&) const override { return state != RowState::notInstalled; }
        // Returns a copy of the vector on each call, so the panel sees the tasks as they were set
        // before setRow.
        std::vector<std::shared_ptr<Task>> downloadTasks() override { return tasks; }
        void onRowAction (const CatalogRow& row) override { actions.add (row.id); }
        void uninstall (const CatalogRow& row) override { uninstalls.add (row.id); }

        RowState state = RowState::notInstalled;
        std::vector<std::shared_ptr<Task>> tasks;
        juce::StringArray actions, uninstalls;
    };

    CatalogRow product (const juce::String& id)
    {
        CatalogRow row;
        row.id = id;
        row.name = "Product " + id;
        row.version = "1.2.0";
        return row;
    }
}

// Truncation, not rounding: 0.427 gives 42% and 0.999 gives 99%, so only exactly 1.0 reaches 100%.
// 0.29 * 100 is 28.999999999999996 in double arithmetic, so this case requires 29% despite that
// error.
TEST (TaskMenuText, PercentagesAreTruncated)
{
    struct Case { double fraction; const char* text; };
    for (auto c : { Case { 0.0, "0%" }, Case { 0.427, "42%" }, Case { 0.999, "99%" }, Case { 0.29, "29%" }, Case { 1.0, "100%" } })
        EXPECT_EQ (hubviews::percentText (c.fraction), c.text) << c.fraction;
}

// Not installed and upgradable share the accent face with textOnOrange text, while installed uses
// the soft fill with the success colour. (14, 8) lies inside the face, and the label check counts
// pixels in the 70 x 26 box at (40, 10) within a tolerance of 40.
TEST (RowButtonFaces, FillAndLabelFollowTheState)
{
    struct Case { RowState state; juce::Colour fill, label; };
    const Case cases[] = {
        { RowState::notInstalled, hubcolours::accent, hubcolours::textOnOrange },
        { RowState::upgradable, hubcolours::accent, hubcolours::textOnOrange },
        { RowState::installed, hubcolours::softFill, hubcolours::success },
    };

    for (auto& c : cases)
    {
        hubviews::RowButton button;
        button.setBounds (0, 0, 150, 46);
        button.rowState = c.state;
        const auto image = testpixels::renderComponent (button);

        EXPECT_TRUE (pixelIs (image, 14, 8, c.fill));
        EXPECT_GT (testpixels::pixelsNear (image, { 40, 10, 70, 26 }, c.label, 40), 10);
    }
}

TEST (RowButtonFaces, DownloadFaceFillsTheTrackToTheProgress)
{
    hubviews::RowButton button;
    button.setBounds (0, 0, 150, 46);
    // Worked fill end: 8.5 + 0.427 * 133 = 65.3. x 52 lies inside the fill but left of the text, x
    // 135 lies past the fill on the bare track, and y 6 lies above the track, where a downloading
    // face shows the soft fill.
    button.downloadProgress = 0.427;
    const auto image = testpixels::renderComponent (button);

    // Track from x 8.5, 133 px wide: the fill ends near x 65, the "42%" sits over x 57 to 93.
    EXPECT_TRUE (pixelIs (image, 20, 23, hubcolours::accent));
    EXPECT_TRUE (pixelIs (image, 52, 23, hubcolours::accent));
    EXPECT_TRUE (pixelIs (image, 135, 23, hubcolours::controlBorder));
    EXPECT_TRUE (pixelIs (image, 14, 6, hubcolours::softFill));
}

// The third mouseUpAt argument marks a drag and the fourth carries the modifiers. Of the three
// releases, only the plain left one clicks and only the right one opens the menu; the dragged
// release does neither.
TEST (RowButtonClicks, LeftActsRightOpensTheMenuNothingWhileDownloading)
{
    hubviews::RowButton button;
    button.setBounds (0, 0, 150, 46);
    int clicks = 0, menus = 0;
    button.onClick = [&] { ++clicks; };
    button.onMenu = [&] { ++menus; };

    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    button.mouseUp (testpixels::mouseUpAt (button, { 20, 20 }));
    button.mouseUp (testpixels::mouseUpAt (button, { 20, 20 }, false, right));
    button.mouseUp (testpixels::mouseUpAt (button, { 20, 20 }, true));
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (menus, 1);

    // A progress of zero or more puts the button in download mode. The panel writes -1 when there
    // is no download (see ShowsTheActiveTaskOfItsRow), and in this mode both buttons are ignored.
    button.downloadProgress = 0.2;
    button.mouseUp (testpixels::mouseUpAt (button, { 20, 20 }));
    button.mouseUp (testpixels::mouseUpAt (button, { 20, 20 }, false, right));
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (menus, 1);
}

// A matching active task (queued here) gives items 1 and 2, and the label of item 1 depends on the
// paused flag. That task menu also wins over uninstall on an installed row. Done or failed tasks
// and other products' tasks are ignored, so an installed row then gets item 3 alone. A row that is
// neither installed nor downloading gets an empty menu.
TEST (DetailPanelMenu, OffersWhatTheRowAllows)
{
    struct Case
    {
        const char* what;
        RowState state;
        std::vector<std::shared_ptr<Task>> tasks;
        juce::StringArray items;
    };

    const Case cases[] = {
        { "queued download", RowState::notInstalled, { makeTask ("a", DownloadManager::queued) },
          { "1 " + utf8 ("暂停下载"), "2 " + utf8 ("取消下载") } },
        { "paused queued download", RowState::installed, { makeTask ("a", DownloadManager::queued, 0.0, true) },
          { "1 " + utf8 ("继续下载"), "2 " + utf8 ("取消下载") } },
        { "installed, finished task only", RowState::installed, { makeTask ("a", DownloadManager::done, 1.0) },
          { "3 " + utf8 ("卸载") } },
        { "another product's download", RowState::installed, { makeTask ("b", DownloadManager::queued) },
          { "3 " + utf8 ("卸载") } },
        { "neither installed nor downloading", RowState::notInstalled, { makeTask ("a", DownloadManager::failed) }, {} },
    };

    for (auto& c : cases)
    {
        FakeHost host;
        host.state = c.state;
        host.tasks = c.tasks;
        hubviews::DetailPanel panel;
        panel.host = &host;
        panel.setRow (product ("a"));

        // An out-parameter: contextMenu stores the task the menu acts on, or nullptr when there is
        // none, and applyMenuChoice takes it back.
        std::shared_ptr<Task> task;
        EXPECT_EQ (itemTexts (panel.contextMenu (task)), c.items) << c.what;
    }
}

TEST (DetailPanelMenu, ChoicesPauseResumeAndCancelTheTask)
{
    FakeHost host;
    host.tasks = { makeTask ("a", DownloadManager::queued) };
    hubviews::DetailPanel panel;
    panel.host = &host;
    panel.setRow (product ("a"));

    std::shared_ptr<Task> task;
    panel.contextMenu (task);
    // ASSERT stops the test here, so the later task->paused and task->cancelled reads never
    // dereference a null pointer.
    ASSERT_EQ (task, host.tasks[0]);

    // Choice 1 toggles paused back and forth, choice 0 (menu dismissed) changes nothing, and
    // choice 2 sets cancelled.
    panel.applyMenuChoice (1, task);
    EXPECT_TRUE (task->paused.load());
    panel.applyMenuChoice (1, task);
    EXPECT_FALSE (task->paused.load());
    panel.applyMenuChoice (0, task);
    EXPECT_FALSE (task->cancelled.load());
    panel.applyMenuChoice (2, task);
    EXPECT_TRUE (task->cancelled.load());
}

// The uninstall target is the row shown when the choice is applied, not when the menu opened. The
// menu opens on "a", the row switches to "b", and the host receives "b".
TEST (DetailPanelMenu, UninstallChoiceGoesToTheHostForTheRowShownNow)
{
    FakeHost host;
    host.state = RowState::installed;
    hubviews::DetailPanel panel;
    panel.host = &host;
    panel.setRow (product ("a"));

    std::shared_ptr<Task> task;
    panel.contextMenu (task);
    ASSERT_EQ (task, nullptr);

    panel.setRow (product ("b"));
    // Choice 0 must not reach the host; only uninstallItem does.
    panel.applyMenuChoice (0, task);
    panel.applyMenuChoice (hubviews::uninstallItem, task);
    EXPECT_EQ (host.uninstalls, juce::StringArray ("b"));

    // With a task the same id is no uninstall.
    panel.applyMenuChoice (hubviews::uninstallItem, makeTask ("b", DownloadManager::queued));
    EXPECT_EQ (host.uninstalls, juce::StringArray ("b"));
}

// Only a downloading task of the row's own id passes its progress (0.5) to the button. Queued and
// installing set the matching busy flag with progress -1, done and failed leave it idle, and
// product "b"'s tasks are ignored. rowState always mirrors the host.
TEST (DetailPanelButton, ShowsTheActiveTaskOfItsRow)
{
    using Busy = hubviews::RowButton::Busy;
    struct Case { int state; const char* id; double expected; Busy busy; };
    const Case cases[] = {
        { DownloadManager::downloading, "a", 0.5, Busy::idle },
        { DownloadManager::queued, "a", -1.0, Busy::queued },
        { DownloadManager::installing, "a", -1.0, Busy::installing },
        { DownloadManager::done, "a", -1.0, Busy::idle },
        { DownloadManager::failed, "a", -1.0, Busy::idle },
        { DownloadManager::downloading, "b", -1.0, Busy::idle },
        { DownloadManager::installing, "b", -1.0, Busy::idle },
    };

    for (auto& c : cases)
    {
        FakeHost host;
        host.state = RowState::upgradable;
        host.tasks = { makeTask (c.id, c.state, 0.5) };
        hubviews::DetailPanel panel;
        panel.host = &host;
        panel.setBounds (0, 0, 500, 660);
        panel.setRow (product ("a"));

        EXPECT_DOUBLE_EQ (panel.actionButton.downloadProgress, c.expected) << c.state << c.id;
        EXPECT_EQ (panel.actionButton.busy, c.busy) << c.state << c.id;
        EXPECT_EQ (panel.actionButton.rowState, RowState::upgradable);
        EXPECT_TRUE (panel.actionButton.isVisible());
        // The expected y works out to 18 + 494 - 20 - 46 = 446 in a 500 x 660 panel, with a 150 x
        // 46 button at x 24.
        EXPECT_EQ (panel.actionButton.getBounds(), juce::Rectangle<int> (24, 18 + 494 - 20 - 46, 150, 46));
    }
}

// Both busy states draw the soft face with secondaryText text. With tolerance 10, no pixel
// anywhere near the accent colour may appear: there is no orange face and no progress fill.
TEST (RowButtonFaces, ABusyProductShowsAQuietFaceWithItsState)
{
    for (auto busy : { hubviews::RowButton::Busy::queued, hubviews::RowButton::Busy::installing })
    {
        hubviews::RowButton button;
        button.setBounds (0, 0, 150, 46);
        button.rowState = RowState::upgradable;
        button.busy = busy;
        const auto image = testpixels::renderComponent (button);

        EXPECT_TRUE (pixelIs (image, 14, 8, hubcolours::softFill));
        EXPECT_GT (testpixels::pixelsNear (image, { 40, 10, 70, 26 }, hubcolours::secondaryText, 40), 10);
        EXPECT_EQ (testpixels::pixelsNear (image, { 0, 0, 150, 46 }, hubcolours::accent, 10), 0);
    }
}

// A queued product still opens the menu on a right click, while an installing one does neither;
// neither state reacts to a left click.
TEST (RowButtonClicks, ABusyProductTakesNoActionAndAnInstallingOneNoMenu)
{
    using Busy = hubviews::RowButton::Busy;
    struct Case { Busy busy; int clicks, menus; };

    for (auto c : { Case { Busy::queued, 0, 1 }, Case { Busy::installing, 0, 0 } })
    {
        hubviews::RowButton button;
        button.setBounds (0, 0, 150, 46);
        button.busy = c.busy;
        int clicks = 0, menus = 0;
        button.onClick = [&] { ++clicks; };
        button.onMenu = [&] { ++menus; };

        button.mouseUp (testpixels::mouseUpAt (button, { 20, 20 }));
        button.mouseUp (testpixels::mouseUpAt (button, { 20, 20 }, false, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
        EXPECT_EQ (clicks, c.clicks);
        EXPECT_EQ (menus, c.menus);
    }
}

TEST (DetailPanelButton, LeftClickAsksTheHostForTheRowAction)
{
    FakeHost host;
    hubviews::DetailPanel panel;
    panel.host = &host;
    panel.setBounds (0, 0, 500, 660);
    panel.setRow (product ("a"));

    // A left click on the panel's own button reaches host.onRowAction with the id of the shown
    // row.
    panel.actionButton.mouseUp (testpixels::mouseUpAt (panel.actionButton, { 10, 10 }));
    EXPECT_EQ (host.actions, juce::StringArray ("a"));
}

// Per the existing comment, the Activity value 0.375 fills the bar to x 71, so x 60 shows accent
// and x 120 the empty track. The top 16 rows carry secondaryText ink on the left half and
// darkAccent ink on the right half.
TEST (DownloadBadgePaint, CountsMeanAndBar)
{
    hubviews::DownloadBadge badge;
    badge.setBounds (0, 0, 190, 40);
    badge.activity = [] { return DownloadManager::Activity { 2, 0.375 }; };
    const auto image = testpixels::renderComponent (badge, hubcolours::windowBackground);

    // Bar from y 19 to 37; filled to x 71.
    EXPECT_TRUE (pixelIs (image, 60, 28, hubcolours::accent));
    EXPECT_TRUE (pixelIs (image, 120, 28, hubcolours::softFill));
    EXPECT_GT (testpixels::pixelsNear (image, { 0, 0, 95, 16 }, hubcolours::secondaryText, 30), 5);
    EXPECT_GT (testpixels::pixelsNear (image, { 95, 0, 95, 16 }, hubcolours::darkAccent, 30), 5);
}

// A default Activity draws the track only: no accent-coloured pixel appears anywhere in the band
// from y 18 down.
TEST (DownloadBadgePaint, NoActiveTaskShowsAnEmptyBar)
{
    hubviews::DownloadBadge badge;
    badge.setBounds (0, 0, 190, 40);
    badge.activity = [] { return DownloadManager::Activity {}; };
    const auto image = testpixels::renderComponent (badge, hubcolours::windowBackground);

    EXPECT_TRUE (pixelIs (image, 10, 28, hubcolours::softFill));
    EXPECT_EQ (testpixels::pixelsNear (image, { 0, 18, 190, 22 }, hubcolours::accent, 10), 0);
}

// Five tasks in a 200-px pop. The first block starts at y 30 (51 - 21), so the fourth starts at
// 162 and is cut short, and the fifth is not probed. Done fills with success across the track,
// failed at 0.5 shows loginRed left and soft fill right, downloading shows the same split in
// accent, and queued shows the empty track.
TEST (TaskPopPaint, ListsTasksWithTheirStateColoursInFixedBlocks)
{
    std::vector<std::shared_ptr<Task>> tasks {
        makeTask ("a", DownloadManager::done, 1.0),
        makeTask ("b", DownloadManager::failed, 0.5),
        makeTask ("c", DownloadManager::downloading, 0.5),
        makeTask ("d", DownloadManager::queued),
        makeTask ("e", DownloadManager::queued),
    };

    hubviews::TaskPop pop;
    pop.setBounds (0, 0, 350, 200);
    // Captures tasks by reference, so the pop reads the vector as it is when painting.
    pop.tasks = [&] { return tasks; };
    const auto image = testpixels::renderComponent (pop);

    // Tracks sit 21 px into each 44-px block: y 51, 95, 139; the fourth block is 34 px.
    EXPECT_TRUE (pixelIs (image, 100, 53, hubcolours::success));
    EXPECT_TRUE (pixelIs (image, 100, 97, hubcolours::loginRed));
    EXPECT_TRUE (pixelIs (image, 250, 97, hubcolours::softFill));
    EXPECT_TRUE (pixelIs (image, 100, 141, hubcolours::accent));
    EXPECT_TRUE (pixelIs (image, 250, 141, hubcolours::softFill));
    EXPECT_TRUE (pixelIs (image, 100, 185, hubcolours::softFill));
}

TEST (TaskPopPaint, EmptyListSaysSo)
{
    hubviews::TaskPop pop;
    pop.setBounds (0, 0, 350, 200);
    pop.tasks = [] { return std::vector<std::shared_ptr<Task>>(); };
    const auto image = testpixels::renderComponent (pop);

    // With no tasks, faint text appears in the central 150 x 60 region.
    EXPECT_GT (testpixels::pixelsNear (image, { 100, 90, 150, 60 }, hubcolours::faintText, 30), 5);
}

// Rows above 30 belong to the title, and block k starts at 30 + 44k. y 40 hits the done task, and
// 79 hits the paused downloading task, which still counts as active. 123 hits the failed one, and
// 167 lies past the last block, so both give nullptr.
TEST (TaskPopMenu, OnlyActiveTasksBelowTheTitleOfferIt)
{
    std::vector<std::shared_ptr<Task>> tasks {
        makeTask ("a", DownloadManager::done, 1.0),
        makeTask ("b", DownloadManager::downloading, 0.5, true),
        makeTask ("c", DownloadManager::failed),
    };

    hubviews::TaskPop pop;
    pop.setBounds (0, 0, 350, 200);
    pop.tasks = [&] { return tasks; };

    EXPECT_EQ (pop.activeTaskAt (10), nullptr);
    EXPECT_EQ (pop.activeTaskAt (40), nullptr);
    EXPECT_EQ (pop.activeTaskAt (30 + 44 + 5), tasks[1]);
    EXPECT_EQ (pop.activeTaskAt (30 + 88 + 5), nullptr);
    EXPECT_EQ (pop.activeTaskAt (30 + 132 + 5), nullptr);

    // A paused task gets the same two items as the paused case in DetailPanelMenu.
    EXPECT_EQ (itemTexts (hubviews::taskControlMenu (*tasks[1])),
               juce::StringArray ("1 " + utf8 ("继续下载"), "2 " + utf8 ("取消下载")));
}
