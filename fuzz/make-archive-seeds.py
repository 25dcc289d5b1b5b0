#!/usr/bin/env python3
"""Writes the unpacker's seed archives into corpus/unpack_archive/: a bundle as the service
packs one (nested folders, an executable, a link inside the bundle) and the shapes the
unpacker must refuse. Fixed dates, so that running it again gives the same bytes."""
import gzip
import io
import os
import stat
import tarfile
import zipfile

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "unpack_archive")
os.makedirs(out, exist_ok=True)
date = (2025, 6, 20, 12, 0, 0)


def entry(name, mode, method):
    info = zipfile.ZipInfo(name, date)
    info.compress_type = method
    info.create_system = 3  # unix, so the mode bits are read
    info.external_attr = mode << 16
    return info


def write_zip(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(os.path.join(out, name), "w", method) as archive:
        for path, mode, data in entries:
            archive.writestr(entry(path, mode, method), data)


def folder(path, mode=0o755):
    return (path, stat.S_IFDIR | mode, b"")


def link(path, target):
    return (path, stat.S_IFLNK | 0o777, target.encode())


def file(path, data, mode=0o644):
    return (path, stat.S_IFREG | mode, data.encode())


write_zip("bundle.zip", [
    folder("Tape.vst3/"),
    folder("Tape.vst3/Contents/"),
    folder("Tape.vst3/Contents/x86_64-linux/"),
    file("Tape.vst3/Contents/x86_64-linux/Tape.so", "\x7fELF stand-in\n", 0o755),
    file("Tape.vst3/Contents/Resources/moduleinfo.json", '{"Name":"Tape"}\n'),
    link("Tape.vst3/Contents/current", "x86_64-linux"),
    link("Tape.vst3/Contents/Resources/binary", "../x86_64-linux/Tape.so"),
])
write_zip("stored.zip", [file("Air EQ.lv2/manifest.ttl", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"),
                         file("Air EQ.lv2/\u5929\u9e45.ttl", "# utf-8 name\n")], zipfile.ZIP_STORED)
write_zip("climbing.zip", [file("ok/a.txt", "a"), file("ok/../../outside.txt", "escaped")])
write_zip("absolute.zip", [file("/tmp/orvik-absolute.txt", "escaped")])
write_zip("link-out.zip", [link("Tape.vst3/up", "../.."), file("Tape.vst3/up/outside.txt", "through the link")])
write_zip("link-at-top.zip", [link("top", "Tape.vst3"), file("Tape.vst3/a", "a")])
write_zip("set-id.zip", [file("Tool/run", "#!/bin/sh\n", 0o4755), folder("Tool/shared/", 0o1777)])

buffer = io.BytesIO()
with tarfile.open(fileobj=buffer, mode="w", format=tarfile.GNU_FORMAT) as archive:
    for name, kind, data in [("Gate.vst3/a.txt", tarfile.REGTYPE, b"a"), ("Gate.vst3/b.txt", tarfile.LNKTYPE, b"")]:
        info = tarfile.TarInfo(name)
        info.type = kind
        info.mtime = 1750420800
        info.size = len(data)
        if kind == tarfile.LNKTYPE:
            info.linkname = "Gate.vst3/a.txt"
        archive.addfile(info, io.BytesIO(data))
with open(os.path.join(out, "hard-link.tar.gz"), "wb") as f:
    f.write(gzip.compress(buffer.getvalue(), mtime=0))
