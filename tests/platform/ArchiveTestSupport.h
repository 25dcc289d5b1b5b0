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

/** Writes `entries` as a zip archive (libarchive's writer, so anything can be put in, "../" included).
    Paths are UTF-8 and marked so in the archive, as current zip tools write them.
*/
void writeTestZip (const juce::File& zip, const std::vector<TestEntry>& entries);

/** Writes a zip holding the folder `bundle` + "/" and the file `bundle` + "/big" of `bytes` zero
    bytes (deflated, so the zip stays small while unpacking it takes a while).
*/
void writeZipWithLargeEntry (const juce::File& zip, const std::string& bundle, juce::int64 bytes);

/** A small tmpfs mounted over `at` (created if needed; a new test folder by default) while the
    object lives, to fill a disk for real. Needs root; `folder()` is an invalid File when it
    could not be mounted.
*/
class SmallDisk
{
public:
    explicit SmallDisk (int kilobytes, const juce::File& at = {});
    ~SmallDisk();

    juce::File folder() const { return mounted ? mountPoint : juce::File(); }

private:
    juce::File mountPoint;
    bool mounted = false;
};

/** Runs a program from an argument list; true when it exits with 0. */
bool runProgram (const juce::StringArray& arguments);

/** A listing of a tree without following links: one line per entry with its type and mode,
    a link's target, or a file's content hash and modification time (seconds), sorted.
*/
juce::StringArray describeTree (const juce::File& root);
