#pragma once

#include "RowButton.h"

#include "../catalog/CatalogRow.h"
#include "../catalog/RowState.h"
#include "../install/DownloadManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace hubviews
{

/** The right-hand card: picture, name, description and install state of the chosen product,
    with its action button. Message thread only.
*/
class DetailPanel : public juce::Component
{
public:
    /** What the panel asks of the window that shows it. Message thread. */
    struct Host
    {
        virtual ~Host() = default;

        /** The install state of `row`, worked out now. */
        virtual RowState stateOf (const CatalogRow& row) const = 0;

        /** Whether `row` is installed now (install detection). */
        virtual bool isInstalled (const CatalogRow& row) const = 0;

        /** The newest download tasks, oldest first (the download manager's snapshot). */
        virtual std::vector<std::shared_ptr<DownloadManager::Task>> downloadTasks() = 0;

        /** The action button was left-clicked for `row`: install or upgrade it. */
        virtual void onRowAction (const CatalogRow& row) = 0;

        /** Removes the product of `row` from this machine; returns at once. */
        virtual void uninstall (const CatalogRow& row) = 0;
    };

    DetailPanel();
    ~DetailPanel() override = default;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows a copy of `newRow` from now on. */
    void setRow (const CatalogRow& newRow);

    /** Back to the prompt, for a catalog that no longer holds any product. */
    void clearRow();

    /** Refreshes the button from the row's install state and its running download. */
    void update();

    /** The context menu for the row now: pause/resume and cancel of its first queued or
        downloading task, else "卸载" when installed, else empty. `taskOut` receives the task.
    */
    juce::PopupMenu contextMenu (std::shared_ptr<DownloadManager::Task>& taskOut);

    /** Carries out a chosen pause, resume or cancel item for `task`, or, without a task, the
        "卸载" item for the row shown now.
    */
    void applyMenuChoice (int choice, const std::shared_ptr<DownloadManager::Task>& task);

    Host* host = nullptr;
    CatalogRow row;
    bool hasRow = false;
    RowButton actionButton;

private:
    void showContextMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPanel)
};

} // namespace hubviews
