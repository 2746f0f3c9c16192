#!/usr/bin/env python3
"""Fails when the desktop client program names a library that only the engine's world side uses, or one that it
opens later.

The client only shows windows: it links the engine without its world side (physics, meshes, sound, navigation), and
every library the dynamic loader maps and relocates costs start-up time. A widget or window that reaches the scene,
the render thread, a texture or a model reader again pulls those libraries back in, and a direct call into the
transfer library would load it (and its TLS, Kerberos and LDAP libraries) before the window; this check names the
library.
Usage: check_client_libraries.py <client program>
"""
import subprocess
import sys

WORLD_SIDE = ("libBullet", "libLinearMath", "libdraco", "libopenal", "libvorbis", "libogg", "libRecast", "libDetour",
              "libDebugUtils", "libmeshoptimizer", "libvulkan")
# Opened on first use, after the window is up: the transfer library by the first transfer (platform/CurlLibrary.cpp;
# named, it and the TLS, Kerberos and LDAP libraries it brings would load before the window), the zip library by the
# first package, OpenSSL's crypto library by the first download's digest, and the SVG library (with its text
# layout, shaping, Unicode and XML libraries) by a worker the client starts once the display is open.
LOADED_LATER = ("libcurl", "libgnutls", "libnettle", "libhogweed", "libldap", "libssh", "libzip", "libcrypto",
                "librsvg", "libpango", "libharfbuzz", "libicu", "libxml2")


def needed(program):
    output = subprocess.run(["readelf", "-d", program], check=True, capture_output=True, text=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in output.splitlines() if "(NEEDED)" in line]


def main():
    libraries = needed(sys.argv[1])
    found = [name for name in libraries if name.startswith(WORLD_SIDE)]
    for name in found:
        print(f"{sys.argv[1]} loads {name}, which only the engine's world side uses")
    late = [name for name in libraries if name.startswith(LOADED_LATER)]
    for name in late:
        print(f"{sys.argv[1]} loads {name} at start, which the client opens later on first use")
    found += late
    if not libraries:
        print(f"{sys.argv[1]} names no library: not a dynamically linked program")
        return 1
    if found:
        return 1
    print(f"the client loads none of the world side's libraries ({len(libraries)} named)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
