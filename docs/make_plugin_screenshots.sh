#!/usr/bin/env bash
# The README's pictures of the desktop plugins: a GTK image viewer (gpicview,
# through the gdk-pixbuf loader), a Qt image viewer (lximage-qt, through the Qt 5
# plugin) and a file manager's thumbnails (pcmanfm, through the thumbnailer
# entry), each on a virtual display, with the plugins of a release build tree.
#   docs/make_plugin_screenshots.sh [BUILD]     (default build/release)
# Needs xvfb, imagemagick, gpicview, lximage-qt and pcmanfm.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/plots" "$work/home" "$work/share/thumbnailers" "$work/share/mime"
cp samples/*.pic samples/*.cmp samples/movie/frame0[1-4].cmp "$work/plots/"
cp packaging/zorivan.thumbnailer "$work/share/thumbnailers/"
cp -r "$build/share/mime/." "$work/share/mime/"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export GDK_PIXBUF_MODULE_FILE="$build/gdk-pixbuf/loaders.cache"
export XDG_DATA_DIRS="$work/share:/usr/share"
export QT_PLUGIN_PATH="$build/qt5-plugins"

# Runs a program on the virtual display, waits for it to draw, and takes the
# screen into docs/NAME.png.
shoot() {
  local name=$1
  shift
  xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session sh -c '
    "$@" >/dev/null 2>&1 &
    pid=$!
    sleep 8
    import -window root "'"$PWD/docs/$name.png"'"
    kill $pid 2>/dev/null || true' sh "$@" 2>/dev/null
  echo "docs/$name.png"
}

shoot plugin-gtk-viewer gpicview "$work/plots/vga.cmp"
shoot plugin-qt-viewer lximage-qt "$work/plots/ega.cmp"
shoot plugin-file-manager pcmanfm --no-desktop "$work/plots"
