#include "../update/UpdateKey.h"

// Compiled into each program on its own, with the key that program is to trust.
const char* hubupdate::trustedUpdateKeyHex()
{
    return ORVIK_UPDATE_PUBLIC_KEY;
}
