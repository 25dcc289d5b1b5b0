#!/usr/bin/python3
"""Derives the hub's Simplified Chinese UI face from a Noto Sans CJK collection.

JUCE scales every typeface so that its ascent plus descent fills the font height.
Noto Sans CJK's ascent plus descent is about 1.45 em against about 1.16 em for the
Latin default face, so its glyphs come out a fifth smaller than the Latin ones beside
them. This takes the Simplified Chinese face out of the collection, gives it the
vertical proportions of the Latin face, and renames it, since it is a modified version.

usage: derive-ui-face.py COLLECTION.ttc INDEX LATIN_FACE.ttf FAMILY OUTPUT.otf
"""

import sys

from fontTools.ttLib import TTFont


def scaled (value, from_units, to_units):
    return round (value * to_units / from_units)


def main (argv):
    if len (argv) != 6:
        sys.exit (__doc__)

    collection, index, latin_path, family, output = argv[1:]
    face = TTFont (collection, fontNumber=int (index))
    latin = TTFont (latin_path, lazy=True)

    # A reordered collection must fail the build, not ship Japanese shapes.
    original_family = face["name"].getDebugName (1)
    if not original_family.endswith (" SC"):
        sys.exit (f"{collection} face {index} is '{original_family}', not a Simplified Chinese face")

    face_units = face["head"].unitsPerEm
    latin_units = latin["head"].unitsPerEm
    ascent = scaled (latin["hhea"].ascent, latin_units, face_units)
    descent = scaled (abs (latin["hhea"].descent), latin_units, face_units)

    hhea = face["hhea"]
    hhea.ascent, hhea.descent, hhea.lineGap = ascent, -descent, 0

    os2 = face["OS/2"]
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ascent, -descent, 0
    os2.usWinAscent, os2.usWinDescent = ascent, descent

    style = face["name"].getDebugName (2)
    postscript_family = family.replace (" ", "")
    names = face["name"]
    for name_id in (1, 3, 4, 6, 16, 17, 21, 22):
        names.removeNames (nameID=name_id)
    names.setName (family, 1, 3, 1, 0x409)
    names.setName (f"{family} {style}" if style != "Regular" else family, 4, 3, 1, 0x409)
    names.setName (f"{postscript_family}-{style}", 6, 3, 1, 0x409)
    names.setName (f"{postscript_family}-{style}; derived from {original_family}", 3, 3, 1, 0x409)
    names.names = [n for n in names.names if n.platformID == 3]

    face.save (output)


if __name__ == "__main__":
    main (sys.argv)
