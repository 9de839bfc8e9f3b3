#!/usr/bin/env bash
# Installs every Debian package that building, testing, fuzzing and benchmarking Pavo needs.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  # toolchains and build
  build-essential cmake ninja-build pkg-config python3
  clang libclang-rt-14-dev            # libFuzzer and the sanitizer runtimes
  g++-mingw-w64-i686 binutils-mingw-w64-i686   # the 32-bit Windows build
  # test and benchmark frameworks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # platform layer (screen capture as PNG, text, optional real window and sound)
  libpng-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libsdl2-dev
  # reference decoders and encoders for tests, test data and benchmarks
  libturbojpeg0-dev libjpeg-turbo-progs libyuv-dev libspandsp-dev zlib1g-dev
  ffmpeg libavcodec-dev libavutil-dev libswscale-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
