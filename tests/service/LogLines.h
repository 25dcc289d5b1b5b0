#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

/** The lines of a log file, split at CR LF only, so a stray bare LF or CR stays visible
    inside a line. The part after the last CR LF, if any, is returned as a last line.
*/
inline std::vector<juce::String> readLogLines (const juce::File& file)
{
    std::vector<juce::String> lines;
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return lines;

    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    for (size_t start = 0; start < text.size();)
    {
        auto end = text.find ("\r\n", start);
        auto stop = end == std::string::npos ? text.size() : end;
        lines.push_back (juce::String::fromUTF8 (text.data() + start, (int) (stop - start)));

        if (end == std::string::npos)
            break;

        start = end + 2;
    }

    return lines;
}

/** The message of a log line, or nothing when the line does not start with a time such as
    "12 Dec 2026 5:24:17pm" followed by two spaces.
*/
inline std::optional<juce::String> logMessage (const juce::String& line)
{
    static const std::regex timeFormat (R"(^([1-9]|[12][0-9]|3[01]) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                                        R"([0-9]{4} ([1-9]|1[0-2]):[0-5][0-9]:[0-5][0-9](am|pm)$)");
    auto split = line.indexOf ("  ");

    if (split < 0 || ! std::regex_match (line.substring (0, split).toStdString(), timeFormat))
        return std::nullopt;

    auto message = line.substring (split + 2);

    if (message.containsAnyOf ("\r\n"))
        return std::nullopt;

    return message;
}

/** Remembers how many lines a log file had, to hand back only the ones added later. */
class LogWatch
{
public:
    explicit LogWatch (juce::File fileToWatch)
        : file (std::move (fileToWatch)), start (readLogLines (file).size())
    {
    }

    std::vector<juce::String> newLines() const
    {
        auto lines = readLogLines (file);
        return { lines.begin() + (std::ptrdiff_t) juce::jmin (start, lines.size()), lines.end() };
    }

private:
    juce::File file;
    size_t start;
};
