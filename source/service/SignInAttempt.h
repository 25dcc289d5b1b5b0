#pragma once

#include "HttpClient.h"
#include "LoginExchange.h"

#include <functional>

/** One sign-in at a time on a thread of its own ("hubworker"): the login request and, after
    a successful one, the owner's follow-up work with the new token (the catalog fetch).

    The callbacks are set once, before the first start(), and run on the worker thread;
    the owner hands results to its own thread. Everything the worker reads is copied when
    the attempt starts.
*/
class SignInAttempt : private juce::Thread
{
public:
    struct Request
    {
        juce::URL loginUrl;
        juce::String account;   // already trimmed
        juce::String password;  // as typed
    };

    SignInAttempt();

    /** Cancels the attempt and waits for it (cancelAndWait (3000)); the owner should call
        cancelAndWait itself first, before the state the callbacks use goes away.
    */
    ~SignInAttempt() override;

    /** Worker thread, after a successful login and before onFinished: `cancel` is the
        attempt's cancel handle, for the requests the follow-up makes.
    */
    std::function<void (const juce::String& token, HttpCancel& cancel)> afterLogin;

    /** Worker thread, once per attempt that was not cancelled, last thing it does. */
    std::function<void (const LoginOutcome&)> onFinished;

    /** Starts an attempt; false, and nothing changes, while one is still running. Owner's thread. */
    bool start (Request request);

    bool isRunning() const { return isThreadRunning(); }

    /** Aborts the request in flight and waits up to `timeoutMs` for the worker to end; true
        when it ended. The worker is never killed. After this no attempt starts again. Owner's thread.
    */
    bool cancelAndWait (int timeoutMs);

private:
    void run() override;

    Request current;
    HttpCancel cancel;

    JUCE_DECLARE_NON_COPYABLE (SignInAttempt)
};
