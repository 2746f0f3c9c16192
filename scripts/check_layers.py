#!/usr/bin/env python3
"""Fails when a lower layer includes a header of a layer above it.

core is the bottom of the engine: it declares the small interfaces it calls (Stream, IOSystem, PackageSource,
ByteBlock) and io/assets implement them, so core never includes io/ or assets/; io never includes assets/. The
render twins' interfaces (render/*.h) take bytes, formats and sizes, never the main thread's image assets; the render
thread may still use the pixmap box filter on bytes of its own (the host mip path).
Usage: check_layers.py <repository root>
"""
import pathlib
import re
import sys

# (folder, files) -> include prefixes they must not use
FORBIDDEN = {
    ("core", "*.[ch]*"): ["io/", "assets/", "image/", "gui/", "client/", "scene/", "loaders/", "scenefile/", "render/",
             "culling/", "physics/", "audio/"],
    ("io", "*.[ch]*"): ["assets/", "image/", "gui/", "client/", "scene/", "loaders/", "scenefile/", "render/", "culling/",
           "physics/", "audio/"],
    ("render", "*.h"): ["image/Pixmap.h", "image/Texture.h"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def violations(root):
    for (folder, files), prefixes in FORBIDDEN.items():
        for source in sorted((root / folder).glob(files)):
            for number, line in enumerate(source.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                found = INCLUDE.match(line)
                if found and any(found.group(1).startswith(prefix) for prefix in prefixes):
                    yield f"{source.relative_to(root)}:{number}: {folder}/ must not include \"{found.group(1)}\""


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = list(violations(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layering")
        return 1
    print("layering holds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
