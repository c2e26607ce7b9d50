#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only what is
# missing, with one apt-get update. Runs unattended as root (or with sudo).
set -euo pipefail

packages=(
  build-essential
  cmake
  ninja-build
  ccache
  bison
  pkg-config
  googletest
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libglm-dev
  libsparsehash-dev
  zlib1g-dev
  liblz4-dev
  liblzma-dev
  libssl-dev
  libjemalloc-dev
  libmimalloc-dev
  libtbb-dev
  libstb-dev
  libpng-dev
  libjpeg62-turbo-dev
  clang
  lld
  clang-19
  libclang-rt-19-dev
  clang-format-14
  lzma-dev
  mono-runtime
  libmono-2.0-dev
  mono-mcs
  libx11-dev
  libxrandr-dev
  libxcursor-dev
  libxtst-dev
  libxi-dev
  libudev-dev
  libegl-dev
  libegl-mesa0
  libgl1-mesa-dri
  libgles-dev
  khronos-api
  libglew-dev
  libpng-dev
  xvfb
  libopenal-dev
  libvorbis-dev
  libtheora-dev
  libv4l-dev
  libmpg123-dev
  libopenmpt-dev
  libmp3lame-dev
  libbullet-dev
  libfreetype-dev
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq < /dev/null
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
fi
