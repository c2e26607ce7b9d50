#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only what is
# missing, with one apt-get update. Runs unattended as root (or with sudo).
# Set-ups started side by side take turns through a lock of their own
# (VELKA_SETUP_LOCK); a package system busy with something else (its lists
# lock, which apt's lock timeout does not cover) is retried every
# VELKA_SETUP_RETRY_SECONDS up to VELKA_SETUP_WAIT_SECONDS. Each wait is said.
set -euo pipefail

lock_file="${VELKA_SETUP_LOCK:-/var/lock/velka-setup.lock}"
wait_seconds="${VELKA_SETUP_WAIT_SECONDS:-900}"
retry_seconds="${VELKA_SETUP_RETRY_SECONDS:-5}"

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
  # Downloads over HTTP and HTTPS.
  libcurl4-openssl-dev
  # The legacy networking's peer kit runs over ENet.
  libenet-dev
  # The transport's web-socket host.
  libwebsockets-dev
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
  libvkd3d-dev
  libvkd3d-headers
  # The Direct3D 12 and DXGI layers: vkd3d's header needs Vulkan's, and the
  # tests draw on Vulkan's software driver (lavapipe).
  libvulkan-dev
  mesa-vulkan-drivers
  # Not needed by the build: every desktop has PulseAudio's client library,
  # which OpenAL Soft loads whenever it may try its back ends. With it here
  # every run shows that the tests, which ask OpenAL Soft for no back end,
  # stay clear of it (the thread sanitizer cannot see inside it).
  libpulse0
)

find_missing() {
  missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
}

# Runs an apt-get command; while it fails because another program holds one
# of the package system's locks, says so and runs it again, until the
# deadline.
apt_get() {
  local out rc deadline=$((SECONDS + wait_seconds)) said=""
  out=$(mktemp)
  while :; do
    rc=0
    $SUDO apt-get -o DPkg::Lock::Timeout="$wait_seconds" "$@" < /dev/null > "$out" 2>&1 || rc=$?
    if [ "$rc" -eq 0 ] || ! grep -q "Could not get lock" "$out" || [ "$SECONDS" -ge "$deadline" ]; then
      cat "$out"
      rm -f "$out"
      return "$rc"
    fi
    if [ -z "$said" ]; then
      echo "setup: waiting for the package system, which another program is using ($(grep -m1 "Could not get lock" "$out"))"
      said=yes
    fi
    sleep "$retry_seconds"
  done
}

# Opens the lock on descriptor 9; read-only once it exists, since a file that
# another user made in a sticky folder such as /var/lock cannot be opened
# for creation, not even by root.
open_lock() {
  if [ -e "$lock_file" ]; then exec 9< "$lock_file"; else exec 9>> "$lock_file"; fi
}

find_missing
if [ ${#missing[@]} -gt 0 ] && ! open_lock 2> /dev/null; then
  echo "setup: cannot open $lock_file; set-ups running side by side do not take turns"
elif [ ${#missing[@]} -gt 0 ]; then
  if ! flock -n 9; then
    echo "setup: waiting for another set-up to finish with the package system ($lock_file)"
    if ! flock -w "$wait_seconds" 9; then
      echo "setup: gave up waiting for $lock_file after $wait_seconds s" >&2
      exit 1
    fi
  fi
  # The set-up before this one may have installed them.
  find_missing
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
