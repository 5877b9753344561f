#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws all of Frasalinda's artwork from scratch: program icon (PNG, BMP, ICO, SVG),
# main window banner (16-bit BMP) and the "Acerca de" picture (JPEG), the last
# two also at twice the size for scaled screens (banner@2x.bmp, about@2x.jpg).
#
#   bash art/draw.sh        # works from any directory, writes next to itself
#
# Needs Debian's imagemagick (6.x, `convert`) and fonts-dejavu-core.
# The generated files are committed, so building the program never runs this;
# rerun it only after changing the drawing and commit the results with it.
# Output is byte-for-byte reproducible on the same ImageMagick version.
set -euo pipefail
cd "$(dirname "$0")"

command -v convert >/dev/null || { echo "draw.sh: ImageMagick 'convert' not found" >&2; exit 1; }
SERIF_BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
[ -r "$SERIF_BOLD" ] || { echo "draw.sh: missing $SERIF_BOLD (fonts-dejavu-core)" >&2; exit 1; }

# One thread keeps noise and quantisation independent of the machine.
export MAGICK_THREAD_LIMIT=1
# No timestamps or profiles, so an unchanged drawing gives unchanged files.
PNG_CLEAN=(-strip -define 'png:exclude-chunks=date,time')

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# ---------------------------------------------------------------------------
# Shapes shared by the icon and the about picture, in SVG path syntax so the
# same strings feed ImageMagick's MVG and frasalinda.svg.

# Opening quote comma: ball of radius 1 at the origin, tail up and right.
COMMA="M -1,0 C -1,-1.5 -0.3,-2.4 0.95,-2.75 C 0.3,-2.3 0.05,-1.7 0.05,-1 A 1,1 0 1,1 -1,0 Z"
# Icon grid is 256 units. Bubble edges sit on 8+16k so the outline lands on
# whole pixels at 16 and 32 px.
BUBBLE="M 64,24 L 176,24 Q 216,24 216,64 L 216,128 Q 216,168 176,168 L 104,168 L 36,228 L 60,168 Q 24,168 24,128 L 24,64 Q 24,24 64,24 Z"
VANE="M 150,218 C 146,160 192,104 250,68 C 246,104 236,128 222,148 L 210,146 L 214,160 C 202,178 196,186 186,196 L 176,194 L 178,208 C 174,214 170,220 166,226 Z"
SHAFT="M 132,246 C 170,190 206,140 248,86"
INK='#2b303b'      # outlines
PAPER='#fff8e7'    # bubble
RED='#c8102e'      # quote marks, same red family as the banner
QUILL_DARK='#1f3a5f'
QUILL_LIGHT='#7fb2e5'

# icon_mvg SIZE OUTLINE QUOTE_SCALE QUILL_OUTLINE
# Small sizes get heavier outlines and bigger quotes so they still read.
icon_mvg() {
  local k
  k=$(awk -v s="$1" 'BEGIN{printf "%.6f", s/256}')
  cat <<MVG
viewbox 0 0 $1 $1
affine $k,0,0,$k,-0.5,-0.5
stroke '$INK' stroke-width $2 stroke-linejoin round fill '$PAPER'
path '$BUBBLE'
stroke none fill '$RED'
push graphic-context
translate 92,124 scale $3,$3
path '$COMMA'
pop graphic-context
push graphic-context
translate 152,124 scale $3,$3
path '$COMMA'
pop graphic-context
stroke '$QUILL_DARK' stroke-width $4 stroke-linejoin round fill '$QUILL_LIGHT'
path '$VANE'
stroke '$QUILL_DARK' stroke-width $2 stroke-linecap round fill none
path '$SHAFT'
MVG
}

draw_icon() { # SIZE OUTLINE QUOTE_SCALE QUILL_OUTLINE OUTFILE
  convert -size "$1x$1" xc:none -draw "$(icon_mvg "$1" "$2" "$3" "$4")" "$5"
}

# ---------------------------------------------------------------------------
# Program icon, full colour for the desktop theme sizes.
for s in 48 64 128 256; do
  draw_icon "$s" 12 20 10 "$TMP/icon-$s.png"
  convert "$TMP/icon-$s.png" "${PNG_CLEAN[@]}" "PNG32:icon-$s.png"
done

# 16 and 32 px: at most 16 colours, 8-bit palette with alpha. Nearly clear
# and nearly solid alpha values are snapped so the background stays clean.
draw_icon 32 16 21 9 "$TMP/icon-32.png"
draw_icon 16 16 23 10 "$TMP/icon-16.png"
for s in 16 32; do
  convert "$TMP/icon-$s.png" -dither None -colors 16 \
    -channel A -level 4%,96% +channel -background none -alpha background \
    "${PNG_CLEAN[@]}" -define png:bit-depth=8 "png:icon-$s.png"
done
convert icon-16.png icon-32.png -strip frasalinda.ico
# The same two as 32-bit BMPs with alpha for the window icon: Qt reads BMP
# without libpng, which a start would otherwise load only for these.
for s in 16 32; do
  convert "icon-$s.png" -strip -type TrueColorAlpha "BMP:icon-$s.bmp"
done

# The notification area's slots, 22 and 24 px (44 and 48 on a screen at
# 200 %): drawn at their size with the small sizes' outlines, full colour.
for s in 22 24 44; do
  draw_icon "$s" 16 21 9 "$TMP/icon-$s.png"
  convert "$TMP/icon-$s.png" "${PNG_CLEAN[@]}" "PNG32:icon-$s.png"
done

# Scalable version of the same drawing (256 grid, large-size strokes).
cat > frasalinda.svg <<SVG
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <title>Frasalinda</title>
  <path d="$BUBBLE" fill="$PAPER" stroke="$INK" stroke-width="12" stroke-linejoin="round"/>
  <g fill="$RED">
    <path transform="translate(92,124) scale(20)" d="$COMMA"/>
    <path transform="translate(152,124) scale(20)" d="$COMMA"/>
  </g>
  <path d="$VANE" fill="$QUILL_LIGHT" stroke="$QUILL_DARK" stroke-width="10" stroke-linejoin="round"/>
  <path d="$SHAFT" fill="none" stroke="$QUILL_DARK" stroke-width="12" stroke-linecap="round"/>
</svg>
SVG

# ---------------------------------------------------------------------------
# Main window banner: 353x39, 16-bit (RGB565) BMP, red name on grey stone;
# banner@2x.bmp is the same drawing at twice the size for scaled screens
# (Qt's @2x convention: the program takes it when the screen is scaled).

# times SCALE NUMBER: a length of the 1x drawing at this scale ("0.8" stays "0.8").
times() { awk -v s="$1" -v n="$2" 'BEGIN{printf "%g", s*n}'; }

draw_banner() { # SCALE OUTFILE
  local s=$1 bw=$((353 * $1)) bh=$((39 * $1)) edges=() row
  # Ground: seeded noise, softened and squeezed into a narrow grey band, lit
  # from above, with a light top edge and a dark bottom edge.
  for ((row = 0; row < s; row++)); do
    edges+=(-fill '#e6e6e6' -draw "line 0,$row $((bw - 1)),$row"
            -fill '#5c5c5c' -draw "line 0,$((bh - 1 - row)) $((bw - 1)),$((bh - 1 - row))")
  done
  convert -size "${bw}x${bh}" xc:gray50 -seed 1987 +noise Random \
    -channel G -separate +channel -blur "0x$(times "$s" 0.8)" -level 20%,80% +level 58%,72% \
    \( -size "${bw}x${bh}" gradient:white-black -evaluate multiply 0.12 \) \
    -compose Plus -composite \
    "${edges[@]}" \
    -colorspace sRGB -type TrueColor "PNG24:$TMP/ground.png"
  # 32 pt keeps the lettering (rows 6..31) and its shadow inside the 39 rows.
  # The ground is grey-only, so switch to RGB first or the red is lost.
  convert "$TMP/ground.png" -colorspace sRGB -type TrueColor \
    \( -size "${bw}x${bh}" xc:none -font "$SERIF_BOLD" -pointsize $((32 * s)) -fill '#202020' \
       -gravity center -annotate "+$((2 * s))+$s" 'Frasalinda' -blur "0x$(times "$s" 1.2)" \) \
    -compose Over -composite \
    \( -size "${bw}x${bh}" xc:none -font "$SERIF_BOLD" -pointsize $((32 * s)) -fill '#d01f1f' \
       -stroke '#7a0c0c' -strokewidth "$(times "$s" 0.6)" -gravity center -annotate "+0-$s" 'Frasalinda' \) \
    -compose Over -composite \
    -strip -type TrueColor -define bmp:subtype=RGB565 "BMP:$2"
  # BMP3 would be the simpler header, but ImageMagick 6 writes its RGB565
  # variant without the colour masks, which readers then misinterpret; the BMP
  # (V5) header carries them.
}
draw_banner 1 banner.bmp
draw_banner 2 banner@2x.bmp

# ---------------------------------------------------------------------------
# About picture: open book with a quill resting on it, 248x248 JPEG, and
# about@2x.jpg at twice the size.

# Text lines follow a page's top curve (cubic P0..P3), one row every 10.5 px.
# LEFT=1 shortens paragraph ends on the gutter side of the left page.
# ImageMagick 6 strokes a many-point path as a thin loop (out along the curve,
# back along its chord); one pixel wide at 1x it reads as a line, but at twice
# the size it opens up, so the large drawing (SEGMENTS=1) strokes each piece.
text_lines() { # P0x P0y P1x P1y P2x P2y P3x P3y LEFT SEGMENTS
  awk -v x0="$1" -v y0="$2" -v x1="$3" -v y1="$4" -v x2="$5" -v y2="$6" \
      -v x3="$7" -v y3="$8" -v left="$9" -v segments="${10}" 'BEGIN {
    for (r = 0; r < 8; r++) {
      dy = 15 + r * 10.5; ta = 0.12; tb = 0.88
      if (r == 3 || r == 7) tb = 0.5
      if (r == 4 && !left) ta = 0.22
      s = "path \047M"
      for (i = 0; i <= 12; i++) {
        t = ta + (tb - ta) * i / 12; u = 1 - t
        x = u*u*u*x0 + 3*u*u*t*x1 + 3*u*t*t*x2 + t*t*t*x3
        y = u*u*u*y0 + 3*u*u*t*y1 + 3*u*t*t*y2 + t*t*t*y3 + dy
        point = sprintf("%.1f,%.1f", x, y)
        if (segments && i) print "line " last " " point
        s = s sprintf(" %s%s", (i ? "L " : ""), point)
        last = point
      }
      if (!segments) print s "\047"
    }
  }'
}

# The quill is drawn along +x (nib at the origin) and then laid on the page.
quill_mvg() {
  local x
  echo "translate 148,188 rotate -61.7 scale 0.94,0.94"
  echo "fill '#fbfbf7' stroke '#8d99a6' stroke-width 1 stroke-linejoin round"
  echo "path 'M 38,2 C 60,-18 120,-28 182,-6 C 170,-2 160,2 150,4 L 146,0 L 142,6 C 120,12 96,14 76,10 L 70,6 L 66,11 C 56,10 46,8 38,2 Z'"
  echo "fill none stroke '#c3ccd6' stroke-width 0.8"
  for x in 60 76 92 108 124 140 156; do
    echo "line $x,-1 $((x + 12)),-$(( x < 120 ? 14 : 10 ))"
  done
  for x in 48 64 80 96 112 124; do
    echo "line $x,1 $((x + 9)),7"
  done
  echo "stroke '#6d7884' stroke-width 2 stroke-linecap round"
  echo "line 14,0 178,-4"
  echo "stroke none fill '#2b2b33'"
  echo "path 'M -2,0 L 18,-3.5 L 22,0 L 18,3.5 Z'"
}

book_mvg() { # SEGMENTS
  echo "push defs
push gradient 'leftpage' linear 20,0 124,0
stop-color '#f1e3c2' 0
stop-color '#fffaf0' 0.65
stop-color '#d6c299' 1
pop gradient
push gradient 'rightpage' linear 124,0 228,0
stop-color '#d6c299' 0
stop-color '#fffaf0' 0.35
stop-color '#f1e3c2' 1
pop gradient
pop defs
stroke none fill '#7a1f1f'
path 'M 124,118 C 96,104 50,100 12,108 L 12,208 C 52,200 96,204 124,218 C 152,204 196,200 236,208 L 236,108 C 198,100 152,104 124,118 Z'
fill '#e8dcc0' stroke '#b9a57e' stroke-width 0.8
path 'M 124,114 C 98,100 56,96 18,104 L 18,202 C 56,194 98,198 124,212 Z'
path 'M 124,114 C 150,100 192,96 230,104 L 230,202 C 192,194 150,198 124,212 Z'
path 'M 124,110 C 99,97 58,93 21,100 L 21,198 C 58,191 99,195 124,208 Z'
path 'M 124,110 C 149,97 190,93 227,100 L 227,198 C 190,191 149,195 124,208 Z'
stroke '#b9a57e' stroke-width 1 fill 'url(#leftpage)'
path 'M 124,106 C 100,93 60,89 24,96 L 24,194 C 60,187 100,191 124,204 Z'
fill 'url(#rightpage)'
path 'M 124,106 C 148,93 188,89 224,96 L 224,194 C 188,187 148,191 124,204 Z'
fill none stroke '#a39377' stroke-width 1.6 stroke-linecap round
$(text_lines 24 96 60 89 100 93 124 106 1 "$1")
$(text_lines 124 106 148 93 188 89 224 96 0 "$1")
stroke none fill '#b3202a'
path 'M 120,203 L 128,203 L 128,238 L 124,232 L 120,238 Z'"
}

# Faint quote marks in the sky echo the icon.
QUOTES_MVG="fill '#ffffff14'
push graphic-context
translate 46,76 scale 17,17
path '$COMMA'
pop graphic-context
push graphic-context
translate 92,76 scale 17,17
path '$COMMA'
pop graphic-context"

# draw_about SCALE OUTFILE: the drawing above, every length times SCALE.
draw_about() {
  local s=$1 as=$((248 * $1)) zoom="" segments=0
  # The drawings' own coordinates are those of the 1x picture.
  ((s == 1)) || { zoom="scale $s,$s
"; segments=1; }
  convert -size "${as}x${as}" radial-gradient:'#44698a'-'#142030' \
    -draw "$zoom$QUOTES_MVG" \
    \( -size "${as}x${as}" xc:none -fill '#000000a0' -draw "${zoom}ellipse 124,212 114,14 0,360" \
       -blur "0x$((6 * s))" \) \
    -compose Over -composite \
    -draw "$zoom$(book_mvg $segments)" \
    \( -size "${as}x${as}" xc:none -draw "$zoom$(quill_mvg)" \) \
    \( -clone 1 -fill black -colorize 100 -channel A -evaluate multiply 0.45 +channel \
       -blur "0x$((3 * s))" -repage "+$((5 * s))+$((6 * s))" \) \
    -swap 1,2 -background none -flatten \
    -strip -sampling-factor 1x1 -quality 90 "JPEG:$2"
}
draw_about 1 about.jpg
draw_about 2 about@2x.jpg

echo "draw.sh: done"
