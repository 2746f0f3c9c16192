#!/usr/bin/env python3
"""Fails when a lower layer includes a header of a layer above it.

core is the bottom of the engine: it declares the small interfaces it calls (Stream, IOSystem, PackageSource,
ByteBlock) and io/assets implement them, so core never includes io/ or assets/; io never includes assets/. The
render twins' interfaces (render/**/*.h) take bytes, formats and sizes, never the main thread's image assets; the
render thread may still use the pixmap box filter on bytes of its own (the host mip path).

render/ has three rooms, each including only itself and the rooms below it:
    render/vulkan/  the GPU objects; includes nothing else of render/
    render/frame/   recording a frame; includes render/vulkan/ and, of the twins, only FRAME_INTERFACES below
    render/         the rendering thread manager and the twins; includes anything
An include is judged by the file it reaches, so a relative include ("../X.h") counts as the file it names.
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
    ("render", "**/*.h"): ["image/Pixmap.h", "image/Texture.h"],
}

# The twin headers frame recording may include, each with what the frame reads of it. Anything else of render/
# (outside the rooms) is out of reach of render/frame/. An entry no frame file includes, or that names no twin
# header, fails the check too, so the list stays the frame's real interface.
FRAME_INTERFACES = {
    "render/RenderCamera.h": "a camera pass draws what its camera twin holds: view, projection, targets, post effects",
    "render/RenderLight.h": "shadow passes and light probes record from the light twin's maps and views",
    "render/RenderMesh.h": "batches bind the mesh twin's vertex and index ranges",
    "render/RenderShader.h": "every draw binds a pipeline its shader twin builds",
    "render/RenderShaderFamily.h": "a batch picks its shader from the material's family",
    "render/RenderPostEffect.h": "post-effect chains run the passes of the effect twin",
    "render/RenderWorld.h": "a frame records the world twin's environment, probes and node records",
    "render/RenderingThreadManager.h": "a context reads the thread's device, settings and frame results",
}

ROOMS = {
    # room -> what its files may include of render/ (prefixes), besides their own room
    "render/vulkan/": [],
    "render/frame/": ["render/vulkan/"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def includes(root, source):
    """(line number, include as written, repository path it reaches) of each quoted include."""
    for number, line in enumerate(source.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        found = INCLUDE.match(line)
        if not found:
            continue
        written = found.group(1)
        beside = (source.parent / written).resolve()
        reached = beside.relative_to(root).as_posix() if beside.is_file() and beside.is_relative_to(root) else written
        yield number, written, reached


def folder_violations(root):
    for (folder, files), prefixes in FORBIDDEN.items():
        for source in sorted((root / folder).glob(files)):
            for number, written, reached in includes(root, source):
                if any(reached.startswith(prefix) for prefix in prefixes):
                    yield f"{source.relative_to(root)}:{number}: {folder}/ must not include \"{written}\""


def room_violations(root):
    for room, allowed in ROOMS.items():
        for source in sorted((root / room).rglob("*.[ch]*")):
            for number, written, reached in includes(root, source):
                if not reached.startswith("render/") or reached.startswith(room):
                    continue
                if any(reached.startswith(prefix) for prefix in allowed):
                    continue
                if room == "render/frame/" and reached in FRAME_INTERFACES:
                    continue
                yield f"{source.relative_to(root)}:{number}: {room} must not include \"{written}\""


def interface_violations(root):
    used = set()
    for source in (root / "render/frame").rglob("*.[ch]*"):
        used.update(reached for _, _, reached in includes(root, source))
    for header in sorted(FRAME_INTERFACES):
        if header.count("/") != 1 or not (root / header).is_file():
            yield f"scripts/check_layers.py: declared frame interface \"{header}\" is no twin header"
        elif header not in used:
            yield f"scripts/check_layers.py: declared frame interface \"{header}\" is included by no frame file"


def violations(root):
    yield from folder_violations(root)
    if (root / "render/frame").is_dir():
        yield from room_violations(root)
        yield from interface_violations(root)
    else:
        yield "render/frame/: missing (render/ keeps its rooms in render/vulkan/ and render/frame/)"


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
