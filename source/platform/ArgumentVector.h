#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** An argument list as execvp and posix_spawnp take it: null-terminated, owning its strings.
    Built before a fork, so the child only reads memory.
*/
class ArgumentVector
{
public:
    explicit ArgumentVector (const juce::StringArray& arguments)
    {
        for (auto& argument : arguments)
            storage.emplace_back (argument.toStdString());

        for (auto& argument : storage)
            pointers.push_back (argument.data());

        pointers.push_back (nullptr);
    }

    char* const* data() noexcept { return pointers.data(); }
    const char* program() const noexcept { return pointers.front(); }

private:
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};
