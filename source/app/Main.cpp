#include "HubApplication.h"

START_JUCE_APPLICATION (HubApplication)
