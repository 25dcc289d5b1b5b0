/*
 * Paints the download-task pop-up and opens the task menu on right clicks. The tasks callback is
 * called on every paint and every click lookup; each task gets a blockHeight row with its name, a
 * state text from faceOf and a progress bar. paint and activeTaskAt both count rows from
 * titleHeight in steps of blockHeight, so the two must stay in step. A chosen menu item is applied
 * to the clicked task when the asynchronous menu closes.
 */
#include "TaskPop.h"

#include "Palette.h"
#include "TaskMenu.h"

namespace hubviews
{

namespace
{
    struct StateFace
    {
        juce::String text;
        juce::Colour textColour, bar;
    };

    StateFace faceOf (const DownloadManager::Task& task)
    {
        // The state is read once, so the switch and its case work from one value.
        const int state = task.state;

        switch (state)
        {
            case DownloadManager::queued:
                return { juce::String::fromUTF8 ("排队中"), hubcolours::darkAccent, hubcolours::accent };
            case DownloadManager::downloading:
                // Paused at 0.42 this gives "已暂停 42%"; otherwise just "42%".
                return { (task.paused ? juce::String::fromUTF8 ("已暂停 ") : juce::String()) + percentText (task.progress),
                         hubcolours::darkAccent, hubcolours::accent };
            case DownloadManager::installing:
                return { juce::String::fromUTF8 ("安装中"), hubcolours::darkAccent, hubcolours::accent };
            case DownloadManager::done:
                return { juce::String::fromUTF8 ("完成 ✓"), hubcolours::success, hubcolours::success };
            // Failed and any other state fall through to the failure face below.
            default:
                break;
        }

        // Read only now that `failed` was seen: the worker wrote `error` before storing it.
        return { juce::String::fromUTF8 ("失败 ") + task.error, hubcolours::loginRed, hubcolours::loginRed };
    }
}

TaskPop::TaskPop()
{
    setWantsKeyboardFocus (true);
}

void TaskPop::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    g.setColour (hubcolours::card);
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (hubcolours::controlBorder);
    g.drawRoundedRectangle (area, 12.0f, 1.0f);

    const int w = getWidth(), h = getHeight();
    g.setColour (hubcolours::primaryText);
    g.setFont (juce::FontOptions (18.0f).withStyle ("Bold"));
    g.drawText (juce::String::fromUTF8 ("下载任务"), 16, 4, juce::jmax (w - 32, 0), juce::jmax (juce::jmin (h, titleHeight) - 8, 0),
                juce::Justification::centredLeft, true);

    const juce::Rectangle<int> list (16, titleHeight, juce::jmax (w - 32, 0), juce::jmax (h - 34, 0));
    // Without a callback the list is empty and the empty hint is shown.
    const auto listed = tasks ? tasks() : std::vector<std::shared_ptr<DownloadManager::Task>>();

    g.setFont (juce::FontOptions (16.0f));

    if (listed.empty())
    {
        g.setColour (hubcolours::faintText);
        g.drawText (juce::String::fromUTF8 ("暂无任务"), list, juce::Justification::centred, true);
        return;
    }

    int top = list.getY();
    for (auto& task : listed)
    {
        // Rows that run past the list bottom shrink to zero height instead of drawing outside it.
        const int remaining = juce::jmax (list.getBottom() - top, 0);
        const int block = juce::jmin (remaining, blockHeight);
        // A 20-px text line; the name is drawn 2 px lower and 4 px shorter than the state text
        // beside it.
        const int line = juce::jmin (remaining, 20);
        const auto face = faceOf (*task);

        g.setColour (hubcolours::primaryText);
        g.drawText (task->name, list.getX(), top + 2, list.getWidth(), juce::jmax (line - 4, 0), juce::Justification::centredLeft, true);
        g.setColour (face.textColour);
        g.drawText (face.text, list.getX(), top, list.getWidth(), line, juce::Justification::centredRight, true);

        // The track starts 1 px below the text line and is at most 6 px tall: min(block − line, 8)
        // − 2.
        const juce::Rectangle<float> track ((float) list.getX(), (float) (top + line + 1), (float) list.getWidth(),
                                            (float) juce::jmax (juce::jmin (block - line, 8) - 2, 0));
        g.setColour (hubcolours::softFill);
        g.fillRoundedRectangle (track, 3.0f);
        g.setColour (face.bar);
        // Progress is clamped to 0…1, so the bar never runs past its track.
        g.fillRoundedRectangle (track.withWidth (juce::jmax (track.getWidth() * (float) juce::jlimit (0.0, 1.0, task->progress.load()), 0.0f)), 3.0f);

        top += block;
    }
}

std::shared_ptr<DownloadManager::Task> TaskPop::activeTaskAt (int y)
{
    if (! tasks || y < titleHeight)
        return {};

    const auto listed = tasks();
    // With y = titleHeight + 2 × blockHeight + 5 the index is 2, the third task.
    const auto index = (size_t) ((y - titleHeight) / blockHeight);

    // Rows of finished or failed tasks return nothing, so no menu opens for them.
    if (index >= listed.size() || ! listed[index]->isActive())
        return {};

    return listed[index];
}

void TaskPop::mouseUp (const juce::MouseEvent& event)
{
    // Only right clicks open the menu; left clicks do nothing here.
    if (! event.mouseWasClicked() || ! event.mods.isRightButtonDown())
        return;

    auto task = activeTaskAt (event.getPosition().y);
    if (task == nullptr)
        return;

    // The captured shared_ptr keeps the task alive until the menu closes; the SafePointer skips
    // the choice if the pop-up is gone by then, and a dismissed menu's 0 matches no item.
    taskControlMenu (*task).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                           [safe = juce::Component::SafePointer<TaskPop> (this), task] (int choice)
                                           {
                                               if (safe != nullptr)
                                                   applyTaskMenuChoice (choice, *task);
                                           });
}

} // namespace hubviews
