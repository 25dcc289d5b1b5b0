/*
 * Shows the selected catalog row as a card and drives its action button from state the Host
 * supplies. setRow and clearRow store the row and call update. update reads the install state and
 * the row's first unfinished download task into the button, then lays it out and repaints. paint
 * draws the picture, name, description and status. Left clicks go to Host::onRowAction, while the
 * button's menu callback builds a menu from the same task list and applies the choice
 * asynchronously.
 */
#include "DetailPanel.h"

#include "Palette.h"
#include "ProductPictures.h"
#include "TaskMenu.h"

namespace hubviews
{

namespace
{
    struct StatusFace
    {
        juce::String text;
        juce::Colour colour;
    };

    // Maps the row state to a label and colour. notInstalled, and any state the switch does not
    // return for, falls through to the 未安装 face.
    StatusFace statusFor (RowState state, const juce::String& version)
    {
        switch (state)
        {
            case RowState::upgradable: return { juce::String::fromUTF8 ("可升级到 v") + version, hubcolours::darkAccent };
            case RowState::installed:  return { juce::String::fromUTF8 ("已安装 v") + version, hubcolours::success };
            case RowState::notInstalled: break;
        }
        return { juce::String::fromUTF8 ("未安装"), hubcolours::secondaryText };
    }
}

DetailPanel::DetailPanel()
{
    addChildComponent (actionButton);

    // Guarded because the button can be clicked while no row or host is set.
    actionButton.onClick = [this]
    {
        if (hasRow && host != nullptr)
            host->onRowAction (row);
    };

    actionButton.onMenu = [this] { showContextMenu(); };
}

void DetailPanel::setRow (const CatalogRow& newRow)
{
    row = newRow;
    hasRow = true;
    update();
}

void DetailPanel::clearRow()
{
    row = {};
    hasRow = false;
    update();
}

void DetailPanel::update()
{
    // Visibility follows hasRow even without a host, so a cleared panel hides the button.
    actionButton.setVisible (hasRow);

    if (! hasRow || host == nullptr)
    {
        repaint();
        return;
    }

    actionButton.rowState = host->stateOf (row);
    // Reset to idle before the scan so a finished or vanished task leaves no stale progress or
    // busy marker.
    actionButton.downloadProgress = -1.0;
    actionButton.busy = RowButton::Busy::idle;

    // Only the first task for this row that is neither done nor failed counts. A downloading task
    // sets progress, a queued one shows as queued, and any other state shows as installing.
    for (auto& task : host->downloadTasks())
    {
        const int state = task->state;
        if (task->id != row.id || state == DownloadManager::done || state == DownloadManager::failed)
            continue;

        if (state == DownloadManager::downloading)
            actionButton.downloadProgress = task->progress;
        else
            actionButton.busy = state == DownloadManager::queued ? RowButton::Busy::queued : RowButton::Busy::installing;
        break;
    }

    actionButton.repaint();
    // Called because the button width depends on its visibility, which was just set.
    resized();
    repaint();
}

void DetailPanel::resized()
{
    auto bounds = getLocalBounds();
    const int left = bounds.getX() + 24, top = bounds.getY() + 18;
    const int width = juce::jmax (bounds.getWidth() - 48, 0);
    const int height = juce::jmax (bounds.getHeight() - 36, 0);

    // Reserves the bottom 130 px of the inner height, with the button just above it after a gap of
    // up to 20 px. Example: a 400 px panel gives height 364, above 234, gap 20, and a 46 px button
    // at top + 168.
    const int above = height - juce::jmin (height, 130);
    const int gap = juce::jmin (above, 20);
    const int buttonHeight = juce::jmin (above - gap, 46);

    // A hidden button gets zero width; a visible one at most 150 px.
    actionButton.setBounds (left, top + above - gap - buttonHeight, actionButton.isVisible() ? juce::jmin (width, 150) : 0,
                            buttonHeight);
}

juce::PopupMenu DetailPanel::contextMenu (std::shared_ptr<DownloadManager::Task>& taskOut)
{
    // Cleared first so a caller never keeps a task from an earlier call when the menu has no task
    // items.
    taskOut.reset();

    if (! hasRow || host == nullptr)
        return {};

    for (auto& task : host->downloadTasks())
    {
        const int state = task->state;
        // A queued or downloading task for this row takes priority over the uninstall item.
        if (task->id == row.id && (state == DownloadManager::queued || state == DownloadManager::downloading))
        {
            taskOut = task;
            return taskControlMenu (*task);
        }
    }

    juce::PopupMenu menu;
    if (host->isInstalled (row))
        menu.addItem (uninstallItem, juce::String::fromUTF8 ("卸载"));
    return menu;
}

void DetailPanel::applyMenuChoice (int choice, const std::shared_ptr<DownloadManager::Task>& task)
{
    // The task captured when the menu opened is used as is. Uninstall acts on the row shown when
    // the choice arrives.
    if (task != nullptr)
        applyTaskMenuChoice (choice, *task);
    else if (choice == uninstallItem && hasRow && host != nullptr)
        host->uninstall (row);
}

void DetailPanel::showContextMenu()
{
    std::shared_ptr<DownloadManager::Task> task;
    auto menu = contextMenu (task);

    // An empty menu is not shown at all.
    if (menu.getNumItems() == 0)
        return;

    // SafePointer covers a panel deleted before the async menu returns. The captured shared_ptr
    // keeps the task alive for the callback.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&actionButton),
                        [safe = juce::Component::SafePointer<DetailPanel> (this), task] (int choice)
                        {
                            if (auto* panel = safe.getComponent(); panel != nullptr && panel->host != nullptr)
                                panel->applyMenuChoice (choice, task);
                        });
}

void DetailPanel::paint (juce::Graphics& g)
{
    auto bounds = getLocalBounds();
    g.setColour (hubcolours::card);
    g.fillRoundedRectangle (bounds.toFloat(), 14.0f);
    g.setColour (hubcolours::hairline);
    g.drawRoundedRectangle (bounds.toFloat(), 14.0f, 1.0f);

    // Without a row only the prompt is drawn.
    if (! hasRow)
    {
        g.setColour (hubcolours::faintText);
        g.setFont (juce::FontOptions (17.0f));
        g.drawText (juce::String::fromUTF8 ("在左侧选择一个产品查看详情"), bounds, juce::Justification::centred, true);
        return;
    }

    const int left = bounds.getX() + 24, top = bounds.getY() + 18;
    const int width = juce::jmax (bounds.getWidth() - 48, 0);
    const int height = juce::jmax (bounds.getHeight() - 36, 0);

    // The picture gets what remains after 198 px, capped at 170. Example: an inner height of 300
    // gives a 102 px picture.
    const int pictureHeight = juce::jmin (juce::jmax (height - 198, 0), 170);
    drawProductImage (g, juce::Rectangle<int> (left, top, width, pictureHeight).toFloat(), row.id,
                      row.name + juce::String::fromUTF8 (" 主图"), 15.0f);

    // The budget equals the inner height beyond 368 px, and it shrinks by each gap and block in
    // turn. Example: an inner height of 400 gives a 170 px picture, a budget of 32, a 16 px gap
    // and a 16 px name, leaving 0 for the description and status.
    int budget = juce::jmax (height - 198, 0) - pictureHeight;
    const int gap = juce::jmin (budget, 16);
    budget -= gap;
    const int nameHeight = juce::jmin (budget, 30);
    const int nameTop = top + pictureHeight + gap;

    g.setColour (hubcolours::primaryText);
    g.setFont (juce::FontOptions (22.0f).withStyle ("Bold"));
    // Leaves 110 px on the right for the free tag.
    g.drawText (row.name, left, nameTop, width - 110, nameHeight, juce::Justification::centredLeft, true);

    if (row.isPlugin && row.free)
        drawFreeTag (g, juce::Rectangle<int> (left + width - 56, nameTop + 3, 56, juce::jmin (budget, 24)).toFloat());

    budget -= nameHeight;
    const int descGap = juce::jmin (budget, 6);
    budget -= descGap;
    const int descHeight = juce::jmin (budget, 54);
    g.setColour (hubcolours::secondaryText);
    g.setFont (juce::FontOptions (17.0f));
    g.drawFittedText (row.desc + "   v" + row.version, left, nameTop + nameHeight + descGap, width, descHeight,
                      juce::Justification::centredLeft, 3);
    budget -= descHeight;

    const int statusGap = juce::jmin (budget, 10);
    budget -= statusGap;

    // The status needs the host for the state; without one it is left out.
    if (host != nullptr)
    {
        auto face = statusFor (host->stateOf (row), row.version);
        g.setColour (face.colour);
        g.drawText (face.text, left, nameTop + nameHeight + descGap + descHeight + statusGap, width,
                    juce::jmin (budget, 24), juce::Justification::centredLeft, true);
    }
}

} // namespace hubviews
