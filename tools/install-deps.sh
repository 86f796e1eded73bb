#!/bin/sh
# Installs every Debian package that building, running and testing the viewer need.
# Safe to run again: packages already present are left alone.
set -eu

PACKAGES="
  build-essential cmake ninja-build ccache pkg-config python3 git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libjsoncpp-dev libtinyxml2-dev libboost-dev
  libcurl4-openssl-dev libcpp-httplib-dev
  libsdl2-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libglu1-mesa-dev
  libglm-dev libpolyclipping-dev libimgui-dev libstb-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev
  libfreetype-dev libharfbuzz-dev libharfbuzz-bin libunibreak-dev unicode-data
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  fonts-dejavu-core fonts-croscore fonts-liberation fonts-noto-core fonts-urw-base35
  openssl ca-certificates zip unzip python3-pil imagemagick python3-yaswfp python3-soupsieve python3-cssselect
  librsvg2-bin libcairo2-dev ffmpeg xvfb xauth xdotool
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
