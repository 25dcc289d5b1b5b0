#include "UpdateApply.h"

#include "../platform/ArchiveUnpacker.h"
#include "../platform/FileTree.h"

#include <cstdio>

namespace hubupdate
{
    FileOperations FileOperations::system()
    {
        FileOperations operations;

        operations.unpack = [] (const juce::File& archive, const juce::File& folder) { return unpackArchive (archive, folder); };
        operations.copyTree = [] (const juce::File& source, const juce::File& destination) { return filetree::copyTreeExact (source, destination); };
        operations.removeTree = [] (const juce::File& tree) { return filetree::removeTree (tree); };

        // A plain rename(2): a move that fell back to copying would not be the quick,
        // all-or-nothing step the swap relies on.
        operations.rename = [] (const juce::File& from, const juce::File& to)
        {
            return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
        };

        return operations;
    }
}
