/*
 * Turns a command's argument list into named values and flags, checked against the options that
 * command accepts. It also reads numbers and listen addresses out of option text. parse builds an
 * Options once; get, require and flag then only read it. Every bad input ends in a UsageError
 * whose message names the option, so the caller can print it with the usage text.
 */
#include "cli/CommandLine.h"

#include <charconv>

namespace hubservice
{

Options Options::parse (const std::vector<std::string>& args, const AcceptedOptions& accepted)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Any argument not starting with "--" is rejected. That includes a value written after a
        // flag-only option, because only valued options take the next argument.
        if (arg.rfind ("--", 0) != 0)
            throw UsageError ("unexpected argument: " + arg);

        auto name = arg.substr (2);
        std::optional<std::string> inlineValue;
        // The split is at the first '=', so "--out=a=b" gives name "out" and value "a=b". "--x="
        // gives an empty inline value, which require later treats as absent.
        if (const auto equals = name.find ('='); equals != std::string::npos)
        {
            inlineValue = name.substr (equals + 1);
            name.resize (equals);
        }

        // A flag written with '=' skips this branch and is reported as unknown unless the same
        // name is also valued. A repeated flag is simply inserted again, without error.
        if (accepted.flags.count (name) != 0 && ! inlineValue)
        {
            options.flags.insert (name);
            continue;
        }
        if (accepted.valued.count (name) == 0)
            throw UsageError ("unknown option --" + name);

        std::string value;
        if (inlineValue)
            value = *inlineValue;
        else if (i + 1 < args.size())
            value = args[++i];
        else
            throw UsageError ("--" + name + " needs a value");

        // emplace keeps the first value, so a repeat is an error rather than a silent override.
        if (! options.values.emplace (name, value).second)
            throw UsageError ("--" + name + " given twice");
    }
    return options;
}

std::optional<std::string> Options::get (const std::string& name) const
{
    const auto it = values.find (name);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

std::string Options::require (const std::string& name) const
{
    const auto value = get (name);
    if (! value || value->empty())
        throw UsageError ("--" + name + " is required");
    return *value;
}

long parseNumberOption (const std::string& name, const std::string& text, long low, long high)
{
    long value = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    // end must reach the end of the text, so "12x" fails. from_chars takes no leading '+' or
    // space, so "+5" and " 5" fail too. A number too large for long sets error, and the range
    // check catches the rest.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError ("--" + name + " must be a number from " + std::to_string (low) + " to " + std::to_string (high));
    return value;
}

ListenAddress parseListenAddress (const std::string& text)
{
    // The last ':' splits off the port, so "[::1]:8750" gives host "[::1]" and port text "8750". A
    // text starting with ':' has no host and fails.
    const auto colon = text.rfind (':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError ("--listen must be HOST:PORT");

    auto host = text.substr (0, colon);
    if (host.front() == '[')
    {
        // At least "[x]" is needed, so "[]" and an unclosed "[::1" are refused. The brackets are
        // then stripped, so "[::1]" becomes "::1".
        if (host.size() < 3 || host.back() != ']')
            throw UsageError ("--listen must be HOST:PORT");
        host = host.substr (1, host.size() - 2);
    }
    else if (host.find (':') != std::string::npos)
        throw UsageError ("write an IPv6 address in brackets: [::1]:8750");

    // The port range includes 0.
    return { host, static_cast<int> (parseNumberOption ("listen", text.substr (colon + 1), 0, 65535)) };
}

} // namespace hubservice
