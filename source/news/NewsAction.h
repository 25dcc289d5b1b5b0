#pragma once

#include <juce_core/juce_core.h>

/** What a click on a news card asks for. */
struct NewsAction
{
    enum class Kind
    {
        nothing,      // no colon and not "promo": the click is ignored
        openOffers,   // "promo": the maker's offers page
        showProduct   // "word:id[:…]": the product `productId`, and the pop-up closes
    };

    Kind kind = Kind::nothing;

    /** The text between the first and the second colon; may be empty ("word:"), which names
        no product but still closes the pop-up.
    */
    juce::String productId;
};

/** Reads a card's action text: exactly "promo" opens the offers page; otherwise a text with a
    colon names the product after the first colon (the word before it is not examined, parts
    after a second colon are ignored, ids compare exactly); anything else does nothing.
    Pure; any thread.
*/
NewsAction parseNewsAction (const juce::String& action);
