#pragma once

#include <juce_core/juce_core.h>

/** `text` as a JSON string literal, quotes included: `"` and `\` escaped, control
    characters as short escapes or \u00XX; other characters, Chinese text included,
    pass through as they are (UTF-8 once sent). Pure; any thread.
*/
juce::String jsonStringLiteral (const juce::String& text);

/** The body of the login request: {"account":…,"password":…} with both values escaped,
    so no account or password can add or change a key. The caller trims the account;
    the password is sent as it is. Pure; any thread.
*/
juce::String loginRequestBody (const juce::String& account, const juce::String& password);

/** What a login reply means for the form. */
struct LoginOutcome
{
    bool ok = false;          // signed in: `token` holds the service's token
    juce::String token;
    juce::String statusText;  // for the form's status line when `ok` is false
};

/** Reads the text that `httpPost` returned for the login request.

    Signed in when the reply is a JSON object whose "ok" is true by juce::var's reading (as
    every service reply is read) and whose "token", as text, is non-empty and fit for a header
    (printable ASCII, at most 4096 characters). Otherwise not signed in, with the reply's
    "error" as text (a string or number, cut to 200 characters) when "ok" is not true and
    that text is not empty, else "网络错误，请稍后再试". Pure; any thread.
*/
LoginOutcome parseLoginReply (const juce::String& replyText);

/** The status text for a failed attempt without a usable reply. */
juce::String networkErrorText();
