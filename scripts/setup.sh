#!/bin/sh
# Installs every Debian package that building, testing and running Vornek needs.
# Idempotent: when everything is already present it only checks and returns.
set -eu

PACKAGES="
build-essential cmake ninja-build ccache pkg-config git python3 python3-pil
liblua5.4-dev lua5.4 nlohmann-json3-dev zlib1g-dev libbz2-dev liblzma-dev libzip-dev
libfreetype-dev libfontconfig-dev fonts-dejavu-core libimath-dev
libvulkan-dev vulkan-tools vulkan-validationlayers glslc spirv-tools
libsdl2-dev libx11-dev libcairo2-dev librsvg2-dev libcurl4-openssl-dev libssl-dev openssl uuid-dev
libcpp-httplib-dev
libmeshoptimizer-dev librecast-dev libbullet-dev libopenal-dev libvorbis-dev libdraco-dev libpng-dev libturbojpeg0-dev
libgtest-dev libgmock-dev libbenchmark-dev libglm-dev libsquish-dev clang libclang-rt-14-dev
libassimp-dev assimp-testmodels nodejs
xvfb xauth zenity xdg-utils locales unzip pkexec
libxtst6 adwaita-icon-theme hicolor-icon-theme gsettings-desktop-schemas shared-mime-info
libglib2.0-dev gnome-keyring dbus-daemon
"
# A locale whose decimal mark is a comma: the tests check that number reading ignores the C locale.
COMMA_LOCALE=de_DE
# Debian 12's own Mesa lacks descriptor indexing; the renderer needs the backported one.
BACKPORTED="mesa-vulkan-drivers"
MIN_MESA_MAJOR=24

if [ "$(id -u)" -ne 0 ]; then
    exec sudo -- "$0" "$@"
fi

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [ -z "$codename" ]; then
    echo "Error: cannot tell the Debian release from /etc/os-release" >&2
    exit 1
fi

missing_packages() {
    for p in $PACKAGES; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
    done
}

mesa_is_current() {
    v=$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null) || return 1
    major=${v%%.*}; major=${major#*:}
    [ "$major" -ge "$MIN_MESA_MAJOR" ] 2>/dev/null
}

# The archive address of the machine's own Debian entry (deb822 or one-line form).
debian_archive_uri() {
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v cn="$codename" '
            /^[[:space:]]*$/ { if (uri != "" && suites ~ "(^| )" cn "( |$)") { print uri; exit } uri=""; suites="" }
            /^URIs:/   { uri=$2 }
            /^Suites:/ { $1=""; suites=$0 " " }
            END { if (uri != "" && suites ~ "(^| )" cn "( |$)") print uri }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v cn="$codename" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i ~ /:\/\//) { if ($(i+1) == cn) print $i; break } }' "$f"
    done
}

backports_file=/etc/apt/sources.list.d/vornek-backports.sources
add_backports() {
    [ -f "$backports_file" ] && return 0
    uri=$(debian_archive_uri | head -n 1)
    if [ -z "$uri" ]; then
        echo "Error: no Debian '$codename' entry found in the apt sources to take the archive address from" >&2
        exit 1
    fi
    cat > "$backports_file" <<SRC
Types: deb
URIs: $uri
Suites: $codename-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    echo "Added $codename-backports from $uri"
}

# The Khronos glTF validator (a Node.js library) that the tests run every exported glTF file through.
GLTF_VALIDATOR_DIR=/usr/local/lib/vornek-gltf-validator
GLTF_VALIDATOR_VERSION=2.0.0-dev.3.10
gltf_validator_present() {
    [ -f "$GLTF_VALIDATOR_DIR/node_modules/gltf-validator/package.json" ]
}

comma_locale_present() {
    locale -a 2>/dev/null | grep -qi "^$COMMA_LOCALE\.utf-\?8$"
}

todo=$(missing_packages)
if [ -z "$todo" ] && mesa_is_current && comma_locale_present && gltf_validator_present; then
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
add_backports
apt-get update -q
if [ -n "$todo" ]; then
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $todo
fi
if ! mesa_is_current; then
    apt-get install -y -q --no-install-recommends -t "$codename-backports" $BACKPORTED
fi
if ! comma_locale_present; then
    localedef -i "$COMMA_LOCALE" -f UTF-8 "$COMMA_LOCALE.UTF-8"
fi
if ! gltf_validator_present; then
    # Debian's own Node.js ships npm as a package of its own; other Node.js builds carry it.
    command -v npm >/dev/null || apt-get install -y -q --no-install-recommends npm
    mkdir -p "$GLTF_VALIDATOR_DIR"
    npm install --prefix "$GLTF_VALIDATOR_DIR" --no-audit --no-fund "gltf-validator@$GLTF_VALIDATOR_VERSION"
fi
echo "All packages for Vornek are installed."
