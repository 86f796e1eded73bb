#!/bin/sh
# Makes the SWF files of this folder with public tools, none of them ours:
# FFmpeg's SWF muxer (video frames as JPEG bitmaps placed frame by frame, or
# as a video stream with MP3 sound) and the FreeHEP SWF driver of Java2D.
# Needs ffmpeg, a JDK and libfreehep-graphicsio-swf-java with the FreeHEP
# libraries it builds on (graphicsio, graphics2d, graphicsbase, io, util).
# The files are
# committed; run this only to make them again.
set -e
cd "$(dirname "$0")"
ff="ffmpeg -hide_banner -loglevel error -y"
$ff -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mjpeg -f swf ffmpeg_mjpeg.swf
$ff -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v flv1 -f swf ffmpeg_flv.swf
$ff -f lavfi -i testsrc=size=32x32:rate=5 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 1 \
    -c:v flv1 -c:a libmp3lame -ar 22050 -f swf ffmpeg_flv_mp3.swf
cp="$(ls /usr/share/java/freehep-*.jar | tr '\n' ':')"
tmp="$(mktemp -d)"
javac -cp "$cp" -d "$tmp" MakeFreehepSwf.java
java -Djava.awt.headless=true -cp "$cp$tmp" MakeFreehepSwf
rm -rf "$tmp"
