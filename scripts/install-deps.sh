#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is asked:
#   scripts/install-deps.sh [run]   building and running the programs (scripts/run.sh)
#   scripts/install-deps.sh package the above, and making and checking the .deb
#                                   (scripts/package-test.sh)
#   scripts/install-deps.sh test    all of the above, and the tests, the sanitizers, the clang
#                                   build, the fuzz targets and the benchmarks (scripts/test.sh)
# Runs apt-get as root (directly, or through sudo when not root).
set -euo pipefail

# Building and running: the compiler and build tools, Qt 6 and the libraries the programs use
# (SQLite for the run catalogue); fonts-liberation too, as the window draws with Liberation Sans
# Narrow.
run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-serialport-dev qt6-svg-dev libgl-dev
    nlohmann-json3-dev libqcustomplot-dev libsqlite3-dev libpq-dev
    fonts-liberation
)
# Making the .deb (dpkg-shlibdeps, file), checking it, and the clean Debian system it is tried on.
package_packages=(
    dpkg-dev file lintian appstream desktop-file-utils
    mmdebstrap debian-archive-keyring
)
# Tests, sanitizers, the clang build, fuzzing and benchmarks; the window driven under Xvfb; a
# PostgreSQL server for the shared store's tests; the printed test report read back (pdftotext,
# pdfimages, pdfinfo).
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
    clang libclang-rt-14-dev clang-tidy
    xvfb xauth xdotool
    python3 time locales
    python3-matplotlib
    postgresql
    nlohmann-json3-dev
    poppler-utils
)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(run)
packages=("${run_packages[@]}")
for group in "${groups[@]}"; do
    case "$group" in
        run) ;;
        package) packages+=("${package_packages[@]}") ;;
        test) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
        *)
            echo "install-deps.sh: unknown group '$group' (run, package or test)" >&2
            exit 2
            ;;
    esac
done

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
