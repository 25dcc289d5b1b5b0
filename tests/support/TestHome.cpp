/*
 * Gives the whole test program a throw-away home. A gtest global environment makes a folder under
 * /tmp before the first test, points HOME, XDG_STATE_HOME and TMPDIR into it, installs the
 * platform roots read from that environment, and deletes the folder after the last test. The other
 * helpers work inside that home: scoped setters for one environment variable and for the platform
 * roots, fresh folders under its "cases" folder, a per-test TemporaryHome built from both, and a
 * reader of permission bits.
 */
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
    // A function-local static, so the environment and the helpers can use it whatever order static
    // objects are initialised in; it stays an empty File until SetUp assigns it.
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
            // mkdtemp replaces the XXXXXX in place, so the string names the created folder
            // afterwards; a failed ASSERT returns from SetUp early.
            ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
            rootFolder() = juce::File (pattern);

            auto home = rootFolder().getChildFile ("home");
            auto temp = rootFolder().getChildFile ("tmp");
            ASSERT_TRUE (home.createDirectory());
            ASSERT_TRUE (temp.createDirectory());

            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_STATE_HOME", home.getChildFile (".local/state").getFullPathName().toRawUTF8(), 1);
            ::setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);

            // Runs before any test made a thread; from here on only the roots change.
            platformtesting::setUserRootsForTests (PlatformRoots::fromEnvironment ([] (const char* name)
            {
                return juce::SystemStats::getEnvironmentVariable (name, {});
            }));
        }

        void TearDown() override
        {
            if (rootFolder().isDirectory())
                rootFolder().deleteRecursively();
        }
    };

    // Registered during static initialisation so that gtest runs SetUp before the first test;
    // gtest owns the environment object from here on.
    [[maybe_unused]] auto* const registered = testing::AddGlobalTestEnvironment (new TestHomeEnvironment);
}

juce::File testHomeRoot()
{
    return rootFolder();
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* nameToSet, std::optional<std::string> value)
    : name (nameToSet)
{
    // When the variable is unset, previous stays empty and the destructor unsets it again rather
    // than leaving an empty value behind.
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
    // Each call picks a name not yet used under "cases", the prefix itself or a numbered form of
    // it, so repeated prefixes never share a folder.
    auto folder = testHomeRoot().getChildFile ("cases").getNonexistentChildFile (prefix, {}, false);
    folder.createDirectory();
    return folder;
}

ScopedUserRoots::ScopedUserRoots (const std::function<void (PlatformRoots&)>& change)
    : previous (PlatformRoots::forCurrentUser())
{
    auto roots = previous;
    change (roots);
    platformtesting::setUserRootsForTests (roots);
}

ScopedUserRoots::~ScopedUserRoots()
{
    platformtesting::setUserRootsForTests (previous);
}

TemporaryHome::TemporaryHome()
    : roots ([this] (PlatformRoots& r)
      {
          // scratch is declared before roots, so it already exists when the roots constructor
          // calls this lambda.
          const auto home = scratch.folder();
          // Only HOME and TMPDIR are answered and every other name reads as empty, so the real
          // user's XDG variables cannot reach these roots.
          r = PlatformRoots::fromEnvironment ([&home] (const char* name) -> juce::String
          {
              if (juce::String (name) == "HOME")   return home.getFullPathName();
              if (juce::String (name) == "TMPDIR") return home.getChildFile ("tmp").getFullPathName();
              return {};
          });

          // The resolved folders lie inside scratch but do not exist yet, so they are made here.
          for (auto& folder : { r.userData, r.stateHome, r.temp })
              folder.createDirectory();
      })
{
}

int permissionBits (const juce::File& file)
{
    struct stat info {};

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;

    // The mask drops the file-type bits and keeps the permission, setuid, setgid and sticky bits,
    // so a regular file with mode 0100644 gives 0644.
    return (int) (info.st_mode & 07777);
}
