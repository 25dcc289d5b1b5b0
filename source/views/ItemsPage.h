#pragma once

#include "../catalog/CatalogRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The product list: group headers and product cards, one column, as tall as its rows.
    Message thread only.
*/
class ItemsPage : public juce::Component
{
public:
    static constexpr int headerRowHeight = 36;
    static constexpr int productRowHeight = 64;

    ItemsPage();
    ~ItemsPage() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Sizes the page to its rows: the enclosing viewport's width, or its current width. */
    void syncHeight();

    /** Sum of the row heights. */
    int totalHeight() const;

    /** Index of the row at `y`, or -1 below the last row. */
    int rowAt (float y) const;

    /** Top and bottom of row `index`; empty when there is no such row. */
    juce::Range<int> rowSpan (int index) const;

    int selectedIndex = -1;
    std::function<void (int)> onSelect;
    std::vector<CatalogRow> rows;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemsPage)
};
