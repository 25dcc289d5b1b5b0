#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/UiFaces.h"

#include <gtest/gtest.h>

#include <iostream>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Components, fonts and the message manager need JUCE's GUI environment;
    // creating it once here keeps every test on the same message thread.
    juce::ScopedJuceInitialiser_GUI juce;

    // Loaded as the application does, before any font is made, so that views are measured
    // and painted with the faces the hub draws with.
    if (const auto faces = useBundledUiFaces (currentPlatform(), juce::File (ORVIK_UI_FACES_BUNDLE)); faces.failed())
    {
        std::cerr << faces.getErrorMessage() << std::endl;
        return 1;
    }

    return RUN_ALL_TESTS();
}
