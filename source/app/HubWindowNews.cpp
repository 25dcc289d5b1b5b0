// HubWindow's news members: the feed's hand-back to the news page and the card actions.
// Fetching and parsing live in the news module; these only wire them to the views.

#include "HubWindow.h"

#include "../news/NewsAction.h"
#include "../platform/ProcessLauncher.h"
#include "../service/SiteAddress.h"

void HubWindow::configureNews()
{
    addChildComponent (newsPop);
    newsPop.viewport.setViewedComponent (&newsPage, false);
    newsPage.onAction = [this] (const juce::String& action) { handleNewsAction (action); };

    useNewsFeed (std::make_unique<NewsFeed> (hubServiceUrl ("/news")));
}

void HubWindow::useNewsFeed (std::unique_ptr<NewsFeed> feed)
{
    newsFeed = std::move (feed);

    // Runs on the feed's thread: only the SafePointer copy and the snapshot cross over.
    newsFeed->onRefreshed = [safe = weakSelf] (const NewsSnapshot& snapshot)
    {
        juce::MessageManager::callAsync ([safe, snapshot]
        {
            if (auto* window = safe.getComponent())
                window->deliverNews (snapshot);
        });
    };
}

void HubWindow::fetchNews()
{
    newsFeed->refresh();
}

void HubWindow::deliverNews (const NewsSnapshot& snapshot)
{
    // Sized for the scroll bar the new page needs, not for the one the old page had.
    auto& viewport = newsPop.viewport;
    const bool scrolls = NewsPage::heightFor ((int) snapshot.items.size()) > viewport.getHeight();
    const int width = viewport.getWidth() - (scrolls ? viewport.getScrollBarThickness() : 0);

    newsPage.show (snapshot.items, snapshot.refreshedAt.formatted ("%H:%M"), width);
}

void HubWindow::handleNewsAction (const juce::String& action)
{
    const auto parsed = parseNewsAction (action);

    if (parsed.kind == NewsAction::Kind::nothing)
        return;

    if (parsed.kind == NewsAction::Kind::openOffers)
    {
        openExternally (sitePageUrl ("/plugins").toString (false));
        return;
    }

    // An empty id names no product; the first header row, whose id is empty, is not one.
    if (parsed.productId.isNotEmpty())
    {
        const auto& rows = itemsPage->rows;
        const auto match = std::find_if (rows.begin(), rows.end(),
                                         [&parsed] (const CatalogRow& row) { return row.id == parsed.productId; });

        if (match != rows.end())
        {
            const auto index = (int) std::distance (rows.begin(), match);
            selectRow (index);
            revealRow (index);
        }
    }

    newsPop.setVisible (false);
}
