#include "update/UpdateKey.h"

// The test program trusts no key of its own: each test passes the key pair it made.
const char* hubupdate::trustedUpdateKeyHex()
{
    return "";
}
