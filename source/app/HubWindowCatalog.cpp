// HubWindow's catalog: the fetch on the sign-in worker, and the hand-back that refills the
// product list and keeps the selection. The state and its rules are catalog/CatalogState.

#include "HubWindow.h"

namespace
{
    /** Where `wanted` is in `rows`: by id, or for a product without an id by its name. */
    int indexOfProduct (const std::vector<CatalogRow>& rows, const CatalogRow& wanted)
    {
        const auto match = std::find_if (rows.begin(), rows.end(), [&wanted] (const CatalogRow& row)
        {
            return ! row.isHeader && row.id == wanted.id && (wanted.id.isNotEmpty() || row.name == wanted.name);
        });

        return match == rows.end() ? -1 : (int) std::distance (rows.begin(), match);
    }
}

void HubWindow::fetchCatalog (const juce::String& sessionToken, HttpCancel& cancel)
{
    auto rows = catalog.fetch (sessionToken, &cancel);

    if (cancel.isCancelled())
        return;

    // weakSelf was made on the message thread; copying it here only shares its reference.
    juce::MessageManager::callAsync ([safe = weakSelf, rows = std::move (rows)] () mutable
    {
        if (auto* window = safe.getComponent())
            window->deliverCatalog (std::move (rows));
    });
}

void HubWindow::deliverCatalog (std::vector<CatalogRow> displayRows)
{
    auto& page = *itemsPage;
    const auto oldIndex = page.selectedIndex;
    const bool hadProduct = juce::isPositiveAndBelow (oldIndex, (int) page.rows.size())
                         && ! page.rows[(size_t) oldIndex].isHeader;
    const auto selected = hadProduct ? page.rows[(size_t) oldIndex] : CatalogRow();

    page.rows = std::move (displayRows);
    page.selectedIndex = -1;
    page.resized();
    page.syncHeight();
    page.repaint();

    if (hadProduct)
    {
        const auto index = indexOfProduct (page.rows, selected);

        if (index >= 0)
        {
            selectRow (index);
            return;
        }
    }

    // The selected product is gone, or nothing was selected yet: show the first product,
    // or nothing at all when the catalog has none.
    if (hadProduct)
        selectFirstProductIfNone();

    if (page.selectedIndex < 0)
        detailPanel.clearRow();
}
