// The news reply, from its bytes to the entries the news page shows.
#include "FuzzSupport.h"

#include "news/NewsReply.h"
#include "service/ReplyJson.h"

using fuzzcheck::expect;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto items = parseNewsReply (parseReplyJson (fuzzsupport::replyText (data, size)));

    if (! items.has_value())
        return 0;

    expect ((int) items->size() <= maxNewsItems, "entry count within its cap");

    for (auto& item : *items)
        for (auto* text : { &item.id, &item.type, &item.title, &item.body, &item.action, &item.ts })
            expect (text->length() <= maxNewsFieldChars, "field within its cap");

    return 0;
}
