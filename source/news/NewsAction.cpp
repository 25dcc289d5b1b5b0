/*
 * Maps a card's action text to opening offers, showing a product named after a colon, or nothing.
 */
#include "NewsAction.h"

NewsAction parseNewsAction (const juce::String& action)
{
    if (action == "promo")
        return { NewsAction::Kind::openOffers, {} };

    const auto firstColon = action.indexOfChar (':');

    if (firstColon < 0)
        return {};

    const auto rest = action.substring (firstColon + 1);
    // Example: "see:x:y" gives the id "x".
    return { NewsAction::Kind::showProduct, rest.upToFirstOccurrenceOf (":", false, false) };
}
