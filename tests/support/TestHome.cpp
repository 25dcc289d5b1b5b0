#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
    juce::File& rootFolder()
    {
        static juce::File root;
        return root;
    }

    class TestHomeEnvironment final : public testing::Environment
    {
    public:
        void SetUp() override
        {
            std::string pattern = "/tmp/orvikhub-tests-XXXXXX";
            ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
            rootFolder() = juce::File (pattern);

            auto home = rootFolder().getChildFile ("home");
            auto temp = rootFolder().getChildFile ("tmp");
            ASSERT_TRUE (home.createDirectory());
            ASSERT_TRUE (temp.createDirectory());

            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_STATE_HOME", home.getChildFile (".local/state").getFullPathName().toRawUTF8(), 1);
            ::setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);
        }

        void TearDown() override
        {
            if (rootFolder().isDirectory())
                rootFolder().deleteRecursively();
        }
    };

    [[maybe_unused]] auto* const registered = testing::AddGlobalTestEnvironment (new TestHomeEnvironment);
}

juce::File testHomeRoot()
{
    return rootFolder();
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* nameToSet, std::optional<std::string> value)
    : name (nameToSet)
{
    if (auto* old = std::getenv (nameToSet))
        previous = std::string (old);

    if (value.has_value())
        ::setenv (nameToSet, value->c_str(), 1);
    else
        ::unsetenv (nameToSet);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (previous.has_value())
        ::setenv (name.c_str(), previous->c_str(), 1);
    else
        ::unsetenv (name.c_str());
}

juce::File makeTestFolder (const juce::String& prefix)
{
    auto folder = testHomeRoot().getChildFile ("cases").getNonexistentChildFile (prefix, {}, false);
    folder.createDirectory();
    return folder;
}

namespace
{
    std::string pathOf (const juce::File& folder)
    {
        folder.createDirectory();
        return folder.getFullPathName().toStdString();
    }
}

TemporaryHome::TemporaryHome()
    : home ("HOME", pathOf (scratch.folder())),
      config ("XDG_CONFIG_HOME", pathOf (scratch.folder().getChildFile (".config"))),
      state ("XDG_STATE_HOME", pathOf (scratch.folder().getChildFile (".local/state"))),
      data ("XDG_DATA_HOME", pathOf (scratch.folder().getChildFile (".local/share"))),
      temp ("TMPDIR", pathOf (scratch.folder().getChildFile ("tmp")))
{
}

int permissionBits (const juce::File& file)
{
    struct stat info {};

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;

    return (int) (info.st_mode & 07777);
}
