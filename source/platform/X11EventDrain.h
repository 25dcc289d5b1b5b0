#pragma once

#include <juce_events/juce_events.h>

/** Hands the message thread X events that Xlib has already read off the display's socket.

    JUCE's message loop sleeps in poll() on the X socket. Any round trip to the server made
    on the message thread outside JUCE's X callback (a pointer query, the sync after a blit)
    lets Xlib read whatever events arrived meanwhile into its own queue, which poll() can't
    see: a click then waits, unanswered, for the next bytes from the server, often until the
    mouse moves again. A slow message thread makes that likely.

    While one of these exists, a message-thread timer looks at that queue, without touching
    the socket, and has JUCE dispatch what it finds. Where there is no X display it does
    nothing. Create and destroy it on the message thread.
*/
class X11EventDrain : private juce::Timer
{
public:
    X11EventDrain();
    ~X11EventDrain() override;

    static constexpr int intervalMs = 40;

private:
    void timerCallback() override;
};
