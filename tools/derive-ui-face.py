#!/usr/bin/python3
"""Derives the hub's Simplified Chinese UI face from a Noto Sans CJK collection.

JUCE scales every typeface so that its ascent plus descent fills the font height.
Noto Sans CJK's ascent plus descent is about 1.45 em against about 1.16 em for the
Latin default face, so its glyphs come out a fifth smaller than the Latin ones beside
them. This takes the Simplified Chinese face out of the collection, gives it the
vertical proportions of the Latin face, and renames it, since it is a modified version.

usage: derive-ui-face.py COLLECTION.ttc INDEX LATIN_FACE.ttf FAMILY OUTPUT.otf [CACHE_DIR]

With CACHE_DIR, a face derived before from the same inputs (and this script) is copied
from there instead of derived again: every build tree of a clone needs the same faces,
and each derivation takes half a minute.
"""

import hashlib
import os
import shutil
import sys

from fontTools.ttLib import TTFont


def scaled (value, from_units, to_units):
    return round (value * to_units / from_units)


def cache_key (paths, *values):
    digest = hashlib.sha256()
    for path in paths:
        with open (path, "rb") as f:
            for block in iter (lambda: f.read (1 << 20), b""):
                digest.update (block)
    for value in values:
        digest.update (value.encode() + b"\0")
    return digest.hexdigest()


def main (argv):
    if len (argv) not in (6, 7):
        sys.exit (__doc__)

    collection, index, latin_path, family, output = argv[1:6]

    if len (argv) == 7:
        key = cache_key ((collection, latin_path, __file__), index, family)
        cached = os.path.join (argv[6], key + ".otf")
        if not os.path.exists (cached):
            os.makedirs (argv[6], exist_ok=True)
            # Trees built side by side may derive the same face at once: each writes its own part.
            part = f"{cached}.{os.getpid()}.part"
            derive (collection, index, latin_path, family, part)
            os.replace (part, cached)
        shutil.copyfile (cached, output)
    else:
        derive (collection, index, latin_path, family, output)


def derive (collection, index, latin_path, family, output):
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
