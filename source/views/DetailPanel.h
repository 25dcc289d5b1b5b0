#pragma once

#include "../catalog/CatalogRow.h"
#include "../catalog/RowState.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace hubviews
{

/** The right-hand card: picture, name, description and install state of the chosen product.
    Message thread only.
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

        /** Removes the product of `row` from this machine; returns at once. */
        virtual void uninstall (const CatalogRow& row) = 0;
    };

    DetailPanel() = default;

    void paint (juce::Graphics&) override;

    /** Shows a copy of `newRow` from now on. */
    void setRow (const CatalogRow& newRow);

    /** Back to the prompt, for a catalog that no longer holds any product. */
    void clearRow();

    /** Refreshes what depends on install and download state. */
    void update();

    Host* host = nullptr;
    CatalogRow row;
    bool hasRow = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPanel)
};

} // namespace hubviews
