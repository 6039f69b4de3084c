#!/bin/sh
# The real pictures of the screen bench, where their packages put them:
# python3-skimage's photos and a wallpaper of desktop-base.
set -eu
tool=$1 pixraw=$2 dir=$3
data=/usr/lib/python3/dist-packages/skimage/data
set --
for p in astronaut.png chelsea.png coffee.png rocket.jpg motorcycle_left.png \
  hubble_deep_field.jpg retina.jpg immunohistochemistry.png ihc.png \
  color.png; do
  [ -f "$data/$p" ] && set -- "$@" "$data/$p"
done
for p in /usr/share/desktop-base/emerald-theme/wallpaper/contents/images/1920x1080.svg \
  /usr/share/desktop-base/softwaves-theme/login/sddm-preview.jpg \
  /usr/share/desktop-base/lines-theme/login/sddm-preview.jpg; do
  [ -f "$p" ] && set -- "$@" "$p"
done
if [ $# -eq 0 ]; then
  echo "no real pictures: install python3-skimage and desktop-base" >&2
  exit 1
fi
exec "$tool" "$pixraw" "${OLDPIXRAW:--}" "$dir" "$@"
