/*
 * Builds the news list component, which does not take keyboard focus.
 */
#include "NewsPage.h"

NewsPage::NewsPage()
{
    setWantsKeyboardFocus (false);
}
