#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where any is missing.
# Runs apt-get as root (directly, or through sudo when not root). fonts-liberation is also a need
# of the program itself: its window draws with Liberation Sans Narrow.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libboost-dev nlohmann-json3-dev
    qt6-base-dev qt6-serialport-dev libgl-dev
    fonts-liberation
    clang libclang-rt-14-dev
    xvfb xauth
    python3 time locales
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
