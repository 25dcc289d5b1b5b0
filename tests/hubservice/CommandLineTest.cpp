/*
 * Tests Options::parse against a set of accepted value options ("state", "name") and flags
 * ("paid"), and tests parseListenAddress. A value may follow as the next argument or after "=". An
 * unknown option, a value option with nothing after it, a stray word, a repeated option or a value
 * given to a flag all throw UsageError.
 */
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

namespace
{
using namespace hubservice;

// The first list holds options that take a value and the second holds flags, as the parse test
// below uses them.
const AcceptedOptions accepted { { "state", "name" }, { "paid" } };

TEST (OptionsTest, ReadsValuesInBothFormsAndFlags)
{
    const auto o = Options::parse ({ "--state", "/tmp/s", "--name=Air EQ", "--paid" }, accepted);
    EXPECT_EQ (o.require ("state"), "/tmp/s");
    EXPECT_EQ (o.get ("name").value_or (""), "Air EQ");
    EXPECT_TRUE (o.flag ("paid"));
    EXPECT_FALSE (o.get ("missing").has_value());
}

TEST (OptionsTest, RefusesMistakes)
{
    const std::vector<std::vector<std::string>> cases = {
        { "--colour", "red" },
        { "--state" },
        { "stray" },
        { "--state", "a", "--state", "b" },
        { "--paid=yes" },
    };
    for (const auto& args : cases)
        EXPECT_THROW (Options::parse (args, accepted), UsageError) << args[0];
}

TEST (OptionsTest, RequireRefusesEmptyValues)
{
    // Parsing accepts "--state=" with an empty value; only require rejects it.
    EXPECT_THROW (Options::parse ({ "--state=" }, accepted).require ("state"), UsageError);
}

TEST (ListenAddressTest, ParsesHostAndPort)
{
    const std::tuple<const char*, const char*, int> good[] = {
        { "127.0.0.1:8750", "127.0.0.1", 8750 },
        { "localhost:0", "localhost", 0 },
        { "[::1]:9000", "::1", 9000 },
    };
    for (const auto& [text, host, port] : good)
    {
        const auto a = parseListenAddress (text);
        EXPECT_EQ (a.host, host) << text;
        EXPECT_EQ (a.port, port) << text;
    }
    // Rejected: a bare port, an empty host, an empty or out-of-range port, an unbracketed IPv6
    // address, empty brackets and trailing text after the port. Port 0 is accepted above.
    for (const char* bad : { "8750", ":8750", "host:", "host:70000", "host:-1", "::1:80", "[]:80", "host:80x" })
        EXPECT_THROW (parseListenAddress (bad), UsageError) << bad;
}
} // namespace
