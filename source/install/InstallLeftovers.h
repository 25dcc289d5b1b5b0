#pragma once

#include "PayloadInstaller.h"

/** Removes what installs of earlier runs left when they were interrupted (a crash, a kill, a
    power cut): staging siblings in the plugin, format and application folders, and the
    download and unpack folders in the temporary folder. Nothing else is touched.

    Work of another hub process running now is left alone: a staging sibling only while
    nobody holds its target's PlacementLock, a scratch folder only while nobody holds it, and
    nothing made at or after `startedAt` (the start of this run). `shouldStop` is polled
    between entries. Blocking: a worker thread, once at start-up.
*/
void removeInstallLeftovers (const InstallPlaces& places, juce::Time startedAt, const std::function<bool()>& shouldStop = {});
