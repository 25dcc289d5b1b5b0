#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

/** True when a D-Bus session is there to reach a Secret Service (see with-secret-service.sh). */
inline bool hasSessionBus()
{
    auto* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr && *address != 0;
}

#define REQUIRE_SECRET_SERVICE()                                                                      \
    if (! hasSessionBus())                                                                            \
        GTEST_SKIP() << "needs a Secret Service: run under tests/support/with-secret-service.sh"
