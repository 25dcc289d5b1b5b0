# Writes a source file that makes a program trust the public key in KEY_FILE.
# Usage: cmake -DKEY_FILE=<update-key.pub> -DOUTPUT=<file.cpp> -P WriteKeySource.cmake
file(READ "${KEY_FILE}" key)
string(STRIP "${key}" key)
if(NOT key MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "${KEY_FILE} does not hold a hex key")
endif()
file(WRITE "${OUTPUT}" "#include \"update/UpdateKey.h\"\n\nconst char* hubupdate::trustedUpdateKeyHex()\n{\n    return \"${key}\";\n}\n")
