#!/usr/bin/env bash
# Installs the Debian packages that building and testing Pelto needs. Safe to run again:
# when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache python3
    # The linker the build uses where it is installed: it links the test programs in a quarter of the
    # time GNU ld takes.
    lld
    libgtest-dev libgmock-dev libbenchmark-dev
    # The floor the document open benchmark is measured against (a simdjson parse of the same bytes);
    # without it bench_documentopen builds quietly without that anchor.
    libsimdjson-dev
    nlohmann-json3-dev libicu-dev libssl-dev
    zlib1g-dev zip unzip
    libcairo2-dev libharfbuzz-dev libharfbuzz-bin libfreetype-dev libfontconfig-dev
    libpng-dev libturbojpeg0-dev libjpeg-dev libwebp-dev libpolyclipping-dev
    # GIF, TIFF and HEIF (HEIC and AVIF) pictures in moodboard folders; Debian's libheif also encodes
    # both, which the codec tests make their fixtures with.
    libgif-dev libtiff-dev libheif-dev
    fonts-inter fonts-noto-color-emoji
    # Families the font picker's classification is tested against (DejaVu comes with fontconfig; its
    # condensed faces, whose second family name the picker must find, only with the extra package).
    fonts-liberation fonts-dejavu-core fonts-dejavu-extra
    # The editor and everything above it use QtCore (signals, timers, the event loop); the MCP server
    # QtNetwork; the interface libraries QtGui and QtWidgets, their tests QtTest (all in qt6-base-dev).
    # The interface typeface is fonts-inter above; the icons are read by our own SVG subset reader, so
    # no Qt SVG module.
    qt6-base-dev
    # libxcb, through which the menus ask the X server whether a compositing manager runs, and the
    # virtual X server (without one) that the menu windows are tested on; xvfb-run needs xauth, which
    # Debian only recommends beside xvfb.
    libxcb1-dev xvfb xauth
    # The keys the tests of copies of the real program type into its windows (Ctrl+S, Ctrl+Q).
    xdotool
    # The window manager the sheets of the real program are tested under (a sheet shows without a
    # frame of its own and stays in place in its window), and the X tools that read where the windows
    # are and what frame the manager gave them (xwininfo, xprop).
    openbox x11-utils
    # The GPU renderer's Vulkan device, its kernel compiler, the software device the tests run on
    # and the validation layers they run under.
    libvulkan-dev libshaderc-dev glslang-tools mesa-vulkan-drivers vulkan-validationlayers
    # Outside checkers the export tests run exported files through, and the viewers the export
    # comparison renders SVG and PDF files with (rsvg-convert, Inkscape's command line, pdftoppm).
    pngcheck webp qpdf poppler-utils librsvg2-bin libxml2-utils inkscape
    # The browser engine whose CSS parser checks what "Copy as CSS" writes (run headless).
    chromium
    # djpeg, which the profile photo tests open the stored JPEG with.
    libjpeg-turbo-progs
    # ImageMagick, which writes the BMP files of the codec's tests and reads them back as PNG for the
    # comparison.
    imagemagick
    # Oracles of the Figma importer's tests: libzstd and the archivers whose output it reads. clang for
    # the fuzz harnesses the test command runs, with its sanitizer and libFuzzer runtimes (only
    # recommended by clang, so not installed with it here).
    zstd libzstd-dev p7zip-full libarchive-tools clang libclang-rt-dev
    # xclip puts other programs' data (PNG, SVG, text) on the clipboard when the real window is checked
    # by hand under Xvfb (scripts/screenshot.sh).
    xclip
    # The live link's NAT port mapping (NAT-PMP, UPnP IGD), and the STUN server its tests start.
    libnatpmp-dev libminiupnpc-dev coturn
    # The live link's interop peer, written in Python from the wire tables, and the outside check that
    # sealed guest records open with another implementation of the boxes; the NAT routers of the live
    # link's namespace scenario.
    python3-cryptography nftables
    # The NAT-PMP gateway the live link's port mapping is tested against in a namespace.
    miniupnpd-nftables
    # The corpus of real-world icons and illustrations the SVG import is compared on.
    papirus-icon-theme breeze-icon-theme
    # The sharing service's two stores: embedded SQLite, and PostgreSQL 15 through libpq, whose server
    # the store tests start in a temporary folder.
    libsqlite3-dev libpq-dev postgresql-15
    # ip for the namespaces the copies of the program run in, and xdg-open, by which a desktop hands
    # an invitation link to the program's launcher entry.
    iproute2 xdg-utils
)
# node with npm runs the Kiwi reference encoder. A machine may carry its own Node.js (whose package
# already holds npm and conflicts with Debian's npm): take Debian's only where there is none.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Pelto setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# The store tests start a server of their own in a temporary folder and stop it: the package's default
# cluster, which would start at boot and hold port 5432, is not made.
if [ ! -e /etc/postgresql-common/createcluster.conf ]; then
    "${sudo_cmd[@]}" mkdir -p /etc/postgresql-common
    echo "create_main_cluster = false" | "${sudo_cmd[@]}" tee /etc/postgresql-common/createcluster.conf >/dev/null
fi
"${sudo_cmd[@]}" apt-get update -qq
# A configuration file already there (the one above) is kept.
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends -o Dpkg::Options::=--force-confdef \
    -o Dpkg::Options::=--force-confold "${missing[@]}"
