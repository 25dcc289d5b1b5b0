#pragma once

#include "platform/SecretStore.h"

/** The saved-login file: "login.save" in the hub's data folder. It holds the account only,
    followed by CR LF; the password lives in the system's password store. The file need
    not exist. Any thread.
*/
juce::File loginSaveFile();

/** What the sign-in form starts with. */
struct RememberedLogin
{
    juce::String account;   // trimmed; empty when nothing is remembered
    juce::String password;  // empty when the store has none for the account
    bool remembered = false; // switch the "remember" toggle on
};

/** Reads the saved login for the form at start-up. Worker thread (the store blocks on IPC).

    A file whose first line, trimmed, is empty counts as no saved login (and is deleted
    when it holds anything else). A second non-empty line is a plaintext password left by
    an earlier version: it is handed to the store and the file is rewritten with the account
    alone, whether or not the store took it, so the plaintext never stays on disk; it is
    still returned this once. A readable file with a mode open to others is narrowed to 0600.
*/
RememberedLogin loadRememberedLogin (SecretStore& store);

/** Remembers a successful login. Worker thread.

    Writes the account (which must not be empty or hold a line break) to the file, created
    with mode 0600 in a 0700 folder and put in place by a rename so it is never readable by
    others, then stores the password. A different account saved before loses its stored
    password. When the file can't be written, nothing is remembered.
*/
void saveRememberedLogin (SecretStore& store, const juce::String& account, const juce::String& password);

/** Forgets the saved login: deletes the file and the stored passwords of `account` and of
    the account the file named. Worker thread.
*/
void forgetRememberedLogin (SecretStore& store, const juce::String& account);
