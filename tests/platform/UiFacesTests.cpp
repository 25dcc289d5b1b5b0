#include "platform/UiFaces.h"
#include "support/TestHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Internal linkage: the case structs of different test files share short names.
namespace
{
struct BundleCase
{
    const char* name;
    // A function returning the table, so each case can name linuxPlatform or macPlatform directly.
    const PlatformTable& (*table)();
    const char* executable;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const BundleCase& c, std::ostream* os)
{
    *os << c.name;
}

class UiFacesBundle : public testing::TestWithParam<BundleCase>
{
};

struct BrokenFacesCase
{
    const char* name;
    const char* regularContent; // nullptr: the file is missing
    // Text the error message must contain.
    const char* expectedError;
};

void PrintTo (const BrokenFacesCase& c, std::ostream* os)
{
    *os << c.name;
}

class UiFacesBroken : public testing::TestWithParam<BrokenFacesCase>
{
};

juce::String defaultFaceName()
{
    // Reads the typeface a plain font resolves to, so any change of the default face shows up as a
    // different name.
    return juce::Font (juce::FontOptions (20.0f)).getTypefacePtr()->getName();
}
}

TEST_P (UiFacesBundle, IsTheFolderAboveTheExecutableFolder)
{
    auto& c = GetParam();
    // Contents, then the platform folder, then the executable: two levels up from that folder
    // gives /opt/Hub.app.
    EXPECT_EQ (bundleHolding (c.table(), juce::File (c.executable)), juce::File ("/opt/Hub.app"));
}

INSTANTIATE_TEST_SUITE_P (Tables, UiFacesBundle, testing::Values (
    BundleCase { "Linux", linuxPlatform, "/opt/Hub.app/Contents/Linux/OrvikPluginHub" },
    BundleCase { "Mac", macPlatform, "/opt/Hub.app/Contents/MacOS/OrvikPluginHub" }),
    [] (const auto& info) { return std::string (info.param.name); });

// A half-loaded family would draw bold text with the regular face: all faces or none.
TEST_P (UiFacesBroken, FailNamingTheFileAndKeepTheDefaultFace)
{
    auto& c = GetParam();
    TemporaryFolder scratch;
    const auto bundle = scratch.folder().getChildFile ("Hub.app");
    const auto& table = linuxPlatform();
    // Two faces are required, so a broken first face leaves a second one that must not be
    // installed alone.
    ASSERT_EQ (table.uiFaces.size(), 2u);

    // With no content the first face file is never written, which makes the Missing case.
    if (c.regularContent != nullptr)
    {
        const auto regular = bundle.getChildFile (table.uiFaces[0]);
        ASSERT_TRUE (regular.getParentDirectory().createDirectory());
        ASSERT_TRUE (regular.replaceWithText (c.regularContent));
    }

    const auto before = defaultFaceName();
    const auto result = useBundledUiFaces (table, bundle);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (c.expectedError)) << result.getErrorMessage();
    // The message must name the first face's file by its file name, without its folders.
    EXPECT_TRUE (result.getErrorMessage().contains (juce::File (table.uiFaces[0]).getFileName())) << result.getErrorMessage();
    EXPECT_EQ (defaultFaceName(), before);
}

INSTANTIATE_TEST_SUITE_P (Files, UiFacesBroken, testing::Values (
    BrokenFacesCase { "Missing", nullptr, "Can't read" },
    BrokenFacesCase { "NotAFont", "not a font", "Can't load" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (UiFaces, ATableWithoutFacesKeepsTheSystemDefault)
{
    const auto before = defaultFaceName();
    // The Mac table carries no faces, so even a bundle that does not exist is accepted.
    EXPECT_TRUE (useBundledUiFaces (macPlatform(), juce::File ("/nonexistent/Hub.app")).wasOk());
    EXPECT_EQ (defaultFaceName(), before);
}

// The hub draws with the faces its own bundle carries, which the build derives.
TEST (UiFaces, TheBuiltBundleCarriesEveryFaceAndTheirLicence)
{
    // ORVIK_UI_FACES_BUNDLE is a path fixed by the build.
    const juce::File bundle (ORVIK_UI_FACES_BUNDLE);

    for (auto* relative : currentPlatform().uiFaces)
    {
        EXPECT_TRUE (bundle.getChildFile (relative).existsAsFile()) << relative;
        EXPECT_TRUE (bundle.getChildFile (relative).getSiblingFile ("NotoSansCJK-copyright.txt").existsAsFile()) << relative;
    }
}
