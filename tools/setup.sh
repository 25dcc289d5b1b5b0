#!/usr/bin/env bash
# Idempotent machine and source set-up: Debian 12 packages, then JUCE 8 from
# Debian 13's source package, unpacked under .cache/ (never the system's apt state).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
mkdir -p "$cache"

packages=(
    build-essential cmake ninja-build pkg-config dpkg-dev ca-certificates
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxrender-dev
    libxcomposite-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    libjpeg-dev libpng-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libsqlite3-dev libsodium-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev
    libsecret-1-dev gnome-keyring dbus dbus-x11 libsecret-tools
    xvfb xdotool x11-utils imagemagick fonts-noto-cjk fonts-dejavu-core python3-fonttools
    tesseract-ocr tesseract-ocr-chi-sim
    curl unzip zip ccache
    clang libclang-rt-14-dev # the address tree and its libFuzzer targets
    libarchive-dev # package archives: unpacking with modes, links and CRC checks
    mda-lv2 # a real LV2 bundle that the install tests package and install
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

juce_dir="$cache/juce"
if [ ! -f "$juce_dir/CMakeLists.txt" ]; then
    apt_root="$cache/apt"
    mkdir -p "$apt_root/lists/partial" "$apt_root/archives/partial" "$apt_root/src"
    # The mirror comes from the machine's own apt sources, so no host is written here.
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null \
             | awk '/^(URIs:|deb )/ && !/security/ { for (i = 1; i <= NF; ++i) if ($i ~ /^(https?|file):\/\/.*debian/) { print $i; exit } }' || true)
    [ -n "$mirror" ] || { echo "setup: no Debian mirror found in the apt sources" >&2; exit 1; }
    echo "deb-src $mirror trixie main" > "$apt_root/sources.list"
    apt_opts=(-o "Dir::Etc::SourceList=$apt_root/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
              -o "Dir::State::Lists=$apt_root/lists" -o "Dir::Cache=$apt_root/cache"
              -o "Dir::Cache::Archives=$apt_root/archives" -o "APT::Sandbox::User=root")
    apt-get "${apt_opts[@]}" update -qq
    (cd "$apt_root/src" && rm -rf ./* && apt-get "${apt_opts[@]}" source -qq juce)
    src=$(find "$apt_root/src" -maxdepth 1 -mindepth 1 -type d -name 'juce-*' | head -n 1)
    [ -n "$src" ] || { echo "setup: apt-get source juce gave no tree" >&2; exit 1; }
    rm -rf "$juce_dir"
    mv "$src" "$juce_dir"
fi
echo "setup: ready (JUCE at $juce_dir)"
