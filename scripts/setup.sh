#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, when
# any is missing; does nothing when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libtermkey-dev libchafa-dev libglib2.0-dev libvterm-dev
  tmux chafa
  libsdl2-dev libx11-dev zlib1g-dev console-data xvfb xauth xdotool x11-apps x11-utils
  openbox  # the window's quit test runs under a window manager
  fd-find  # bench_cleanup times fd beside find
  clang-14 libclang-rt-14-dev
  nlohmann-json3-dev  # tests parse trazconv's JSON lines
  imagemagick  # bench_convert times montage beside trazconv sheet
)
# The web page (make web): the WebAssembly compiler, the font of the page
# (VGA16 from console-setup-linux, permissively licensed), and headless
# Chromium for the page's tests (driven over its DevTools protocol by Node).
packages+=(emscripten nodejs console-setup-linux chromium)
# The desktop plugins (gdk-pixbuf loader, Qt 5 and Qt 6 image plugins), and
# gdk-pixbuf's thumbnailer that their tests and benchmark run.
packages+=(libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin qtbase5-dev qt6-base-dev)
# Manual pages, the Debian package, and the checks of the installed files.
packages+=(scdoc man-db dpkg-dev lintian desktop-file-utils shared-mime-info bash-completion libglib2.0-bin)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "setup: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
