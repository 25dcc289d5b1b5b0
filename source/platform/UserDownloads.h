#pragma once

#include <juce_core/juce_core.h>

/** The user's download folder as the XDG user-dirs file names it (XDG_DOWNLOAD_DIR in
    `xdgConfigHome`/user-dirs.dirs, or ~/.config/user-dirs.dirs when `xdgConfigHome` is not
    an absolute path), read directly rather than through a shell. A value must be "$HOME/…"
    or an absolute path; anything else, or no such file or line, gives `home`/Downloads.
    The file is read once per `home` and `xdgConfigHome`; later calls give the same
    answer. Any thread.
*/
juce::File userDownloadFolder (const juce::File& home, const juce::String& xdgConfigHome);

/** `name` made fit to be a file name of its own: no '/', '\' or control character, no
    leading '.', at most 200 bytes of UTF-8 (the extension kept); "download" when nothing
    is left. Pure; any thread.
*/
juce::String plainFileName (const juce::String& name);

/** Moves `source` into `folder` as `name`, or as "stem (2).ext", "stem (3).ext", … when that
    name is taken: an existing file is never replaced. The new file, or an invalid File
    when the move failed (`source` stays then). Same file system only. Any thread.
*/
juce::File moveToFreeName (const juce::File& source, const juce::File& folder, const juce::String& name);
