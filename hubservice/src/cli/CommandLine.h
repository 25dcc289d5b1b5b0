#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace hubservice
{

struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** The options one command accepts: "--name value" (or "--name=value") and bare "--flag". */
struct AcceptedOptions
{
    std::set<std::string> valued;
    std::set<std::string> flags;
};

class Options
{
public:
    /** Throws UsageError for unknown options, missing values and stray arguments. */
    static Options parse (const std::vector<std::string>& args, const AcceptedOptions& accepted);

    std::optional<std::string> get (const std::string& name) const;
    /** Throws UsageError when absent or empty. */
    std::string require (const std::string& name) const;
    bool flag (const std::string& name) const { return flags.count (name) != 0; }

private:
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
};

struct ListenAddress
{
    std::string host;
    int port = 0;
};

/** "HOST:PORT" or "[IPv6]:PORT"; throws UsageError. */
ListenAddress parseListenAddress (const std::string& text);

/** A whole number within [low, high]; throws UsageError naming the option. */
long parseNumberOption (const std::string& name, const std::string& text, long low, long high);

} // namespace hubservice
