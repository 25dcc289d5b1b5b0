#pragma once

#include "HttpClient.h"
#include "LoginExchange.h"

#include <functional>
#include <memory>

/** One sign-in at a time on a thread of its own ("hubworker"): the login request and, after
    a successful one, the owner's follow-up work with the new token (the catalog fetch).

    The callbacks are set once, before the first start(), and run on the worker thread;
    the owner hands results to its own thread. Everything the worker reads lives in a state
    that the worker shares, so a worker that outlasts every wait still touches nothing
    that has gone.
*/
class SignInAttempt
{
public:
    struct Request
    {
        juce::URL loginUrl;
        juce::String account;   // already trimmed
        juce::String password;  // as typed
    };

    SignInAttempt() = default;

    /** cancelAndWait (3000); the owner should call cancelAndWait itself first, before the
        state the callbacks use goes away.
    */
    ~SignInAttempt();

    /** Worker thread, after a successful login and before onFinished: `cancel` is the
        attempt's cancel handle, for the requests the follow-up makes.
    */
    std::function<void (const juce::String& token, HttpCancel& cancel)> afterLogin;

    /** Worker thread, once per attempt that was not cancelled, last thing it does. */
    std::function<void (const LoginOutcome&)> onFinished;

    /** Sends the login request; blocks the worker. The hub's request client unless a test
        sets another before the first start().
    */
    std::function<juce::String (const Request&, HttpCancel&)> sendLogin = postLoginRequest;

    /** Starts an attempt; false, and nothing changes, while one is still running, after
        cancelAndWait, or when no thread could be made. Owner's thread.
    */
    bool start (Request request);

    bool isRunning() const;

    /** Aborts the request in flight and waits up to `timeoutMs` for the worker to end; true
        when it ended. Afterwards no callback starts, and none is running any more (one that
        was running is waited for: callbacks must honour the cancel handle). The worker is
        never killed; one still busy with its request finishes on its own. After this no
        attempt starts again. Owner's thread.
    */
    bool cancelAndWait (int timeoutMs);

    /** The login request through httpPost, without a token. */
    static juce::String postLoginRequest (const Request& request, HttpCancel& cancel);

private:
    struct State;

    std::shared_ptr<State> current;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE (SignInAttempt)
};
