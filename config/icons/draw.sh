#!/usr/bin/env bash
# Redraws the logo and the window icons with ImageMagick; the PNGs are kept in the tree.
set -euo pipefail
cd "$(dirname "$0")"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# The mark: a violet tile with a white quill whose nib ends in an ink dot.
mark() {
  local size=$1 out=$2
  convert -size 512x512 gradient:'#6d5dfc-#4338ca' \
    \( -size 512x512 xc:none -fill white -draw "roundrectangle 0,0 511,511 112,112" \) \
    -alpha set -compose DstIn -composite -compose Over \
    -fill white -stroke none \
    -draw "path 'M 372,92 C 250,120 170,210 150,350 L 196,330 C 214,240 268,168 372,92 Z'" \
    -draw "path 'M 372,92 C 360,200 300,290 196,330 L 232,300 C 300,250 340,180 372,92 Z'" \
    -stroke white -strokewidth 18 -fill none -draw "line 150,350 118,420" \
    -stroke none -fill '#fbbf24' -draw "circle 118,420 118,446" \
    -resize "${size}x${size}" "PNG32:$out"
}

mark 32 32x32.png
mark 128 128x128.png
mark 256 128x128@2x.png
mark 126 /tmp/quillory-mark.png

convert -size 572x158 xc:none /tmp/quillory-mark.png -geometry +16+16 -composite \
  -font "$FONT" -pointsize 84 -fill '#1e1b4b' -annotate +164+112 'Quillory' \
  "PNG32:logo.png"

convert 128x128@2x.png -define icon:auto-resize=256,128,64,48,32,16 icon.ico

# The window icon as raw RGBA (32 x 32 x 4 bytes), so the program needs no image decoder: the
# logo's mark, as the installed icons (config/desktop) draw it.
rsvg-convert -w 32 -h 32 ../desktop/nl.quillory.desktop.svg | convert png:- -depth 8 rgba:32x32.rgba
