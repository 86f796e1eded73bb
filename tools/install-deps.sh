#!/bin/sh
# Installs every Debian package that building, running and testing the viewer need.
# Safe to run again: packages already present are left alone.
set -eu

PACKAGES="
  build-essential cmake ninja-build ccache mold pkg-config python3 git clang
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libjsoncpp-dev libtinyxml2-dev libexpat1-dev libboost-dev
  libcurl4-openssl-dev libcpp-httplib-dev
  libsdl2-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libglu1-mesa-dev
  libglm-dev libpolyclipping-dev libimgui-dev libstb-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev
  libfreetype-dev libharfbuzz-dev libharfbuzz-bin libunibreak-dev unicode-data
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  fonts-dejavu-core fonts-croscore fonts-liberation fonts-noto-core fonts-urw-base35
  openssl ca-certificates zip unzip python3-pil imagemagick python3-yaswfp python3-soupsieve python3-cssselect python3-lxml
  librsvg2-bin libcairo2-dev ffmpeg xvfb xauth xdotool x11-utils
"

# One dpkg-query call for every package; a package it does not know is
# reported on stderr and counted as missing.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' $PACKAGES 2>/dev/null | awk '/ install ok installed$/ {print $1}')
missing=""
for p in $PACKAGES; do
  case " $(echo $installed) " in
    *" $p "*) ;;
    *) missing="$missing $p" ;;
  esac
done

if [ -z "$missing" ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing$missing"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
elif command -v sudo >/dev/null 2>&1; then
  # sudo drops the caller's environment: the frontend goes through env.
  sudo apt-get update -qq
  sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
else
  echo "install-deps: neither root nor sudo is available; as root, run:" >&2
  echo "  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends$missing" >&2
  exit 1
fi
