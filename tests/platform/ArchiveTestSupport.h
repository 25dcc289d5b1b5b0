#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** One entry of a hand-made archive. */
struct TestEntry
{
    enum class Kind { file, folder, link };

    Kind kind;
    std::string path;
    std::string content;   // file bytes, or a link's target
    int mode = 0644;
};

/** Writes `entries` as a zip archive (libarchive's writer, so anything can be put in, "../" included). */
void writeTestZip (const juce::File& zip, const std::vector<TestEntry>& entries);

/** Runs a program from an argument list; true when it exits with 0. */
bool runProgram (const juce::StringArray& arguments);

/** A listing of a tree without following links: one line per entry with its type and mode,
    a link's target, or a file's content hash and modification time (seconds), sorted.
*/
juce::StringArray describeTree (const juce::File& root);
