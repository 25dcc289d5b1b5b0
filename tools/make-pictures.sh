#!/usr/bin/env bash
# Generates the hub's embedded pictures (product art and the two app icons)
# into source/resources/ (or the folder given as $1).
#
# Everything is drawn from the tables below: no randomness, metadata and
# timestamps stripped, so rerunning produces byte-identical files.
#
# Layout rule: the hub shows pictures "cover"-scaled, centred horizontally and
# top-aligned in small slots, so the name sits in the upper third and the
# decoration that identifies a product stays near the horizontal centre.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../source/resources}
mkdir -p "$out"
out=$(cd "$out" && pwd)

FONT_TITLE=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
FONT_SUB=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# Plugins (JPEG, quality 85). tone = panel style (dark or light background).
# id            | display name  | size      | top     | bottom  | accent  | ink     | tone  | motif   | knobs
PLUGINS='
velvet-comp     | Velvet Comp   | 1200x1200 | #5a1744 | #16040f | #f27fab | #ffffff | dark  | bokeh   | 4
glass-verb      | Glass Verb    | 2560x800  | #0e4a5c | #03141d | #9beaf5 | #ffffff | dark  | rings   | 5
tape-echo       | Tape Echo     | 1920x1080 | #5c3a1e | #1c0f07 | #f5b75c | #ffffff | dark  | reels   | 4
air-eq          | Air EQ        | 1000x1000 | #eef5fc | #a3c1e3 | #2c63b3 | #14233a | light | grid    | 4
punch-gate      | Punch Gate    | 1600x900  | #c0181f | #3e0307 | #ffd43f | #ffffff | dark  | bars    | 3
warm-drive      | Warm Drive    | 2560x800  | #f07a2c | #6e1a0b | #ffe3a8 | #ffffff | dark  | stripes | 3
wide-stage      | Wide Stage    | 1920x1080 | #262b6b | #07081c | #b894ff | #ffffff | dark  | rays    | 4
soft-deesser    | Soft De-Esser | 1200x1200 | #d7efe3 | #7ab7a1 | #1d6b55 | #0f3128 | light | waves   | 3
brick-limiter   | Brick Limiter | 2560x800  | #34373c | #0f1012 | #ff5c38 | #ffffff | dark  | bricks  | 3
chorus-70       | Chorus 70     | 1600x900  | #f7cf55 | #e0652b | #6b2a10 | #3a1606 | light | retro   | 3
'

# Software (PNG).
# id            | display name      | size      | top     | bottom  | accent  | mock
SOFTWARE='
marlow          | Marlow            | 820x1030  | #17405c | #061521 | #5fd6a4 | tracks
stagebox        | Orvik StageVoice  | 1600x1200 | #331a63 | #0c0620 | #f08a1d | voice
mixbench        | Orvik SoundBench  | 2160x1514 | #203040 | #0a0f14 | #f08a1d | mixer
'

# App icon: rounded square in the hub accent with a white "O" mark.
ICON_TOP='#F08A1D'
ICON_BOTTOM='#C96F0A'

PNG_OPTS=(-strip -depth 8 -define png:exclude-chunks=date,time
          -define png:compression-level=9 -define png:compression-filter=5
          -define png:compression-strategy=1)
JPG_OPTS=(-strip -depth 8 -quality 85 -sampling-factor 2x2 -interlace none)

trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; printf '%s' "${s%"${s##*[![:space:]]}"}"; }

# Shared awk helpers for the MVG generators below. Translucency is written
# into #rrggbbaa colours because this IM version applies fill-/stroke-opacity
# unreliably within one -draw. Curves are emitted as paths with round joins:
# with miter joins IM closes short-segment strokes with a chord.
AWK_LIB='
function ca(c, a) { return c sprintf("%02x", int(a * 255 + 0.5)) }
function pt(x, y) { return sprintf("%.1f,%.1f ", x, y) }
function arc(cx, cy, r, a0, a1,   a, s, pi) {
  pi = atan2(0, -1); s = "path \047M "
  for (a = a0; a < a1; a += 3) s = s pt(cx + r * cos(a * pi / 180), cy + r * sin(a * pi / 180))
  return s pt(cx + r * cos(a1 * pi / 180), cy + r * sin(a1 * pi / 180)) "\047 "
}
BEGIN { pi = atan2(0, -1); printf "stroke-linecap round stroke-linejoin round " }
'

# Background decoration, drawn behind the name and panel.
motif_mvg() { # W H accent motif
  awk -v W="$1" -v H="$2" -v A="$3" -v M="$4" "$AWK_LIB"'BEGIN {
    S = (W < H) ? W : H
    if (M == "bokeh") {             # soft velvet circles
      for (i = 0; i < 9; i++) {
        x = W * (0.08 + 0.84 * ((i * 0.618) % 1)); y = H * (0.12 + 0.7 * ((i * 0.382 + 0.2) % 1))
        r = S * (0.06 + 0.12 * ((i * 0.271) % 1))
        printf "fill %s stroke none circle %s%s", ca(A, 0.07 + 0.04 * (i % 3)), pt(x, y), pt(x + r, y)
      }
    } else if (M == "rings") {      # reverb ripples around the centre
      for (i = 1; i <= 9; i++)
        printf "fill none stroke %s stroke-width %.1f circle %s%s", ca(A, 0.36 - i * 0.035), S * 0.006, pt(W / 2, H * 0.42), pt(W / 2 + S * 0.09 * i, H * 0.42)
    } else if (M == "reels") {      # two tape reels joined by tape
      r = H * 0.3; cy = H * 0.42
      printf "fill none stroke %s stroke-width %.1f ", ca(A, 0.2), S * 0.012
      for (k = 0; k < 2; k++) {
        cx = W * (k ? 0.72 : 0.28)
        printf "circle %s%s circle %s%s", pt(cx, cy), pt(cx + r, cy), pt(cx, cy), pt(cx + r * 0.22, cy)
        for (j = 0; j < 3; j++) {
          a = (j * 120 + 30 + k * 40) * pi / 180
          printf "line %s%s", pt(cx + r * 0.3 * cos(a), cy + r * 0.3 * sin(a)), pt(cx + r * 0.85 * cos(a), cy + r * 0.85 * sin(a))
        }
      }
      printf "line %s%s", pt(W * 0.28, cy + r), pt(W * 0.72, cy + r)
    } else if (M == "grid") {       # EQ graph with an air-band lift
      printf "fill none stroke %s stroke-width %.1f ", ca(A, 0.12), S * 0.002 + 1
      for (i = 1; i < 10; i++) printf "line %s%s", pt(W * i / 10, 0), pt(W * i / 10, H)
      for (i = 1; i < 10; i++) printf "line %s%s", pt(0, H * i / 10), pt(W, H * i / 10)
      printf "stroke %s stroke-width %.1f path \047M ", ca(A, 0.5), S * 0.008
      for (i = 0; i <= 120; i++) {
        t = i / 120
        g = 0.10 * exp(-((t - 0.3) / 0.08) ^ 2) + 0.22 / (1 + exp(-(t - 0.78) / 0.05))
        printf "%s", pt(W * t, H * (0.55 - g))
      }
      printf "\047 "
    } else if (M == "bars") {       # level bars with gated (closed) gaps
      n = 40; bw = W / n
      for (i = 0; i < n; i++) {
        if (i % 10 >= 7) continue
        h = H * (0.25 + 0.45 * (0.5 + 0.5 * sin(i * 1.7) * cos(i * 0.45)))
        printf "fill %s stroke none rectangle %s%s", ca(A, 0.16), pt(i * bw + bw * 0.15, H - h), pt((i + 1) * bw - bw * 0.15, H)
      }
    } else if (M == "stripes") {    # warm diagonal bands
      for (i = -4; i < 14; i++) {
        x = i * W / 10
        printf "fill %s stroke none polygon %s%s%s%s", ca(A, (i % 2) ? 0.06 : 0.11), pt(x, 0), pt(x + W / 22, 0), pt(x + W / 22 - H * 0.6, H), pt(x - H * 0.6, H)
      }
    } else if (M == "rays") {       # stereo field fanning out from below
      for (i = 0; i <= 24; i++) {
        a = (200 + i * 140 / 24) * pi / 180
        printf "fill none stroke %s stroke-width %.1f line %s%s", ca(A, 0.06 + 0.16 * (1 - ((i - 12) / 12) ^ 2)), S * 0.004, pt(W / 2, H * 1.05), pt(W / 2 + W * cos(a), H * 1.05 + W * sin(a))
      }
    } else if (M == "waves") {      # sibilant wiggles calming down to the right
      for (k = 0; k < 5; k++) {
        printf "fill none stroke %s stroke-width %.1f path \047M ", ca(A, 0.10 + 0.05 * k), S * 0.005
        for (i = 0; i <= 240; i++) {
          t = i / 240
          printf "%s", pt(W * t, H * (0.45 + 0.07 * k) + H * 0.06 * exp(-2.2 * t) * sin(t * (40 - 4 * k) + k))
        }
        printf "\047 "
      }
    } else if (M == "bricks") {     # brick wall under a hard ceiling
      bh = H / 10; bw = bh * 2.6; top = H * 0.5
      printf "fill none stroke %s stroke-width %.1f ", ca(A, 0.16), S * 0.004
      for (r = 0; top + r * bh < H; r++) {
        y = top + r * bh
        printf "line %s%s", pt(0, y), pt(W, y)
        for (x = (r % 2) ? bw / 2 : 0; x < W; x += bw) printf "line %s%s", pt(x, y), pt(x, y + bh)
      }
      printf "stroke %s stroke-width %.1f line %s%s", ca(A, 0.8), S * 0.008, pt(0, top), pt(W, top)
    } else if (M == "retro") {      # three detuned voices as seventies bands
      split("#fff1c9 #c8421c #7a2e12", col, " ")
      for (k = 1; k <= 3; k++) {
        printf "fill none stroke %s stroke-width %.1f path \047M ", ca(col[k], 0.6), S * 0.045
        for (i = 0; i <= 200; i++) {
          t = -0.02 + 1.04 * i / 200
          printf "%s", pt(W * t, H * (0.50 + 0.075 * k) + H * 0.05 * sin(t * 2 * pi * 1.5 + k * 0.5))
        }
        printf "\047 "
      }
    }
  }'
}

# A plugin faceplate with knobs in the lower part of the picture.
panel_mvg() { # W H accent tone knobs seed
  awk -v W="$1" -v H="$2" -v A="$3" -v T="$4" -v N="$5" -v seed="$6" "$AWK_LIB"'BEGIN {
    S = (W < H) ? W : H
    pw = (W > H * 1.6) ? W * 0.62 : W * 0.8; ph = H * 0.34
    x0 = (W - pw) / 2; y0 = H * 0.54; rr = S * 0.03
    if (T == "light") { pf = ca("#ffffff", 0.45); ps = ca("#000000", 0.12); kb = "#f4f6f8"; ks = ca("#000000", 0.22); ind = A; trk = ca("#000000", 0.12) }
    else              { pf = ca("#000000", 0.40); ps = ca("#ffffff", 0.14); kb = "#1b1c1f"; ks = ca("#ffffff", 0.16); ind = "#ffffff"; trk = ca("#ffffff", 0.14) }
    printf "fill %s stroke %s stroke-width %.1f roundrectangle %s%s%s", pf, ps, S * 0.003 + 1, pt(x0, y0), pt(x0 + pw, y0 + ph), pt(rr, rr)
    r = ph * 0.3; if (r > pw / N * 0.3) r = pw / N * 0.3
    cy = y0 + ph * 0.5; sw = r * 0.12
    for (i = 0; i < N; i++) {
      cx = x0 + pw * (i + 0.5) / N
      v = 0.25 + 0.6 * ((i * 0.618 + seed * 0.377) % 1)
      e = 135 + 270 * v
      # 270-degree track; the set value is filled in the accent colour
      printf "fill none stroke %s stroke-width %.1f %s", trk, sw, arc(cx, cy, r * 1.25, 135, 405)
      printf "stroke %s %s", A, arc(cx, cy, r * 1.25, 135, e)
      printf "fill %s stroke %s stroke-width %.1f circle %s%s", kb, ks, sw * 0.5, pt(cx, cy), pt(cx + r, cy)
      printf "stroke %s stroke-width %.1f line %s%s", ind, sw, pt(cx + r * 0.35 * cos(e * pi / 180), cy + r * 0.35 * sin(e * pi / 180)), pt(cx + r * 0.8 * cos(e * pi / 180), cy + r * 0.8 * sin(e * pi / 180))
    }
  }'
}

# A stylised application window peeking up from the bottom edge.
window_mvg() { # W H accent mock
  awk -v W="$1" -v H="$2" -v A="$3" -v M="$4" "$AWK_LIB"'
  function abs(v) { return v < 0 ? -v : v }
  BEGIN {
    S = (W < H) ? W : H
    x0 = W * 0.07; x1 = W * 0.93; y0 = H * 0.44; y1 = H * 1.1; rr = S * 0.025; tb = S * 0.05
    printf "fill %s stroke %s stroke-width %.1f roundrectangle %s%s%s", ca("#0d1117", 0.94), ca("#ffffff", 0.16), S * 0.003 + 1, pt(x0, y0), pt(x1, y1), pt(rr, rr)
    printf "stroke none fill %s rectangle %s%s", ca("#ffffff", 0.08), pt(x0 + 2, y0 + tb), pt(x1 - 2, y0 + tb + 1)
    split("#ff5f57 #febc2e #28c840", dot, " ")
    for (i = 1; i <= 3; i++) printf "fill %s circle %s%s", dot[i], pt(x0 + tb * (0.2 + 0.45 * i), y0 + tb / 2), pt(x0 + tb * (0.33 + 0.45 * i), y0 + tb / 2)
    cx0 = x0 + S * 0.03; cx1 = x1 - S * 0.03; cy0 = y0 + tb + S * 0.03; cy1 = H
    cw = cx1 - cx0
    if (M == "tracks") {            # arrangement lanes with clips and a playhead
      split("#5fd6a4 #5aa9f5 #f5b75c #e87fb3 #9c8cff", c, " ")
      lh = S * 0.085; cr = S * 0.008
      for (l = 0; l < 6; l++) {
        y = cy0 + l * (lh + S * 0.012); if (y > cy1) break
        printf "fill %s roundrectangle %s%s4,4 ", ca("#ffffff", 0.05), pt(cx0, y), pt(cx1, y + lh)
        x = cx0 + cw * (0.04 + 0.09 * ((l * 0.618) % 1))
        for (k = 0; x < cx1 - cw * 0.1; k++) {
          len = cw * (0.18 + 0.22 * (((l + 1) * (k + 2) * 0.381) % 1))
          if (x + len > cx1) len = cx1 - x
          printf "fill %s roundrectangle %s%s%s", ca(c[l % 5 + 1], 0.8), pt(x, y + lh * 0.12), pt(x + len, y + lh * 0.88), pt(cr, cr)
          # a few waveform ticks inside each clip
          printf "fill %s ", ca("#000000", 0.25)
          for (j = x + cw * 0.015; j < x + len - cw * 0.015; j += cw * 0.012) {
            h = lh * 0.26 * (0.3 + 0.7 * abs(sin(j * 0.37 + l)))
            printf "rectangle %s%s", pt(j, y + lh / 2 - h), pt(j + cw * 0.005, y + lh / 2 + h)
          }
          x += len + cw * 0.03
        }
      }
      printf "fill %s rectangle %s%s", A, pt(cx0 + cw * 0.42, cy0 - S * 0.02), pt(cx0 + cw * 0.42 + S * 0.005, cy1)
    } else if (M == "voice") {      # vocal waveform with input meters
      mid = cy0 + (H - cy0) * 0.3; ww = cw * 0.84; n = 150
      printf "fill %s ", ca(A, 0.92)
      for (i = 0; i < n; i++) {
        t = i / n
        env = (0.15 + 0.85 * (0.5 + 0.5 * sin(t * 2 * pi * 2.3 - 1))) * (0.55 + 0.45 * abs(sin(i * 0.9) * cos(i * 0.37)))
        h = (H - cy0) * 0.22 * env + 2
        x = cx0 + ww * t
        printf "roundrectangle %s%s2,2 ", pt(x, mid - h), pt(x + ww / n * 0.6, mid + h)
      }
      # faint timeline grid under the waveform
      printf "fill %s ", ca("#ffffff", 0.06)
      for (i = 0; i <= 8; i++) printf "rectangle %s%s", pt(cx0 + ww * i / 8, mid + (H - cy0) * 0.3), pt(cx0 + ww * i / 8 + 2, cy1)
      for (k = 0; k < 2; k++) {
        mx = cx0 + ww + cw * (0.05 + 0.05 * k); mw = cw * 0.03; mh = cy1 - cy0
        lv = cy0 + mh * (0.22 + 0.1 * k)
        printf "fill %s rectangle %s%s", ca("#ffffff", 0.08), pt(mx, cy0), pt(mx + mw, cy1)
        printf "fill #28c840 rectangle %s%s", pt(mx, lv + mh * 0.18), pt(mx + mw, cy1)
        printf "fill #febc2e rectangle %s%s", pt(mx, lv + mh * 0.06), pt(mx + mw, lv + mh * 0.18 - 3)
        printf "fill %s rectangle %s%s", A, pt(mx, lv), pt(mx + mw, lv + mh * 0.06 - 3)
      }
    } else if (M == "mixer") {      # channel strips with knobs, meters and faders
      n = 12; sw = cw / n
      for (i = 0; i < n; i++) {
        x = cx0 + i * sw + sw * 0.08; xe = x + sw * 0.84
        printf "fill %s stroke none roundrectangle %s%s6,6 ", ca("#ffffff", 0.05), pt(x, cy0), pt(xe, cy1)
        kx = (x + xe) / 2; kr = sw * 0.2
        for (k = 0; k < 2; k++) {
          ky = cy0 + sw * (0.35 + 0.6 * k); a = (150 + 240 * ((i * 0.618 + k * 0.3) % 1)) * pi / 180
          printf "fill #2a2f36 stroke %s stroke-width 2 circle %s%s", ca("#ffffff", 0.15), pt(kx, ky), pt(kx + kr, ky)
          printf "stroke %s stroke-width %.1f line %s%s stroke none ", A, kr * 0.2, pt(kx, ky), pt(kx + kr * 0.8 * cos(a), ky + kr * 0.8 * sin(a))
        }
        ft = cy0 + sw * 1.5; fb = cy1 - S * 0.04
        printf "fill %s rectangle %s%s", ca("#000000", 0.6), pt(kx - sw * 0.03, ft), pt(kx + sw * 0.03, fb)
        lvl = 0.35 + 0.5 * ((i * 0.618 + 0.11) % 1)
        mx = xe - sw * 0.16
        printf "fill %s rectangle %s%s", ca("#28c840", 0.85), pt(mx, fb - (fb - ft) * lvl), pt(mx + sw * 0.07, fb)
        fy = ft + (fb - ft) * (0.2 + 0.45 * ((i * 0.381 + 0.3) % 1))
        printf "fill %s roundrectangle %s%s4,4 ", (i == n - 1) ? A : "#c9ced6", pt(kx - sw * 0.22, fy - sw * 0.1), pt(kx + sw * 0.22, fy + sw * 0.1)
      }
    }
  }'
}

# Sets TITLE_ARGS: convert arguments that draw the name (with a soft shadow)
# and a spaced-out tagline into the upper third of the image on the stack.
title_args() { # W H name tagline ink tagcolour shadow%
  local w=$1 h=$2 name=$3 tag=$4 ink=$5 tg=$6 shade=$7
  local tw=$(( w * 78 / 100 )) th=$(( h * 20 / 100 )) sp=$(( h * 36 / 1000 ))
  # Banners: keep the name narrower but taller so it still reads when the
  # hub crops the sides away.
  (( w > h * 16 / 10 )) && tw=$(( w * 58 / 100 ))
  (( w > h * 25 / 10 )) && th=$(( h * 26 / 100 )) sp=$(( h * 46 / 1000 ))
  local blur=$(( h / 90 + 2 )) off=$(( h / 160 + 1 ))
  local ty=$(( h * 11 / 100 ))
  local sy=$(( ty + th + h * 3 / 100 ))
  TITLE_ARGS=(
    \( -background none -fill "$ink" -font "$FONT_TITLE" -size "${tw}x${th}" -gravity center "label:$name"
       \( +clone -background '#000000' -shadow "${shade}x${blur}+0+${off}" \) +swap
       -background none -layers merge +repage \)
    -gravity north -geometry "+0+$(( ty - blur * 2 + off ))" -compose over -composite
    \( -background none -fill "$tg" -font "$FONT_SUB" -pointsize "$sp" -kerning $(( sp / 3 ))
       "label:$tag" \)
    -geometry "+0+$sy" -composite +gravity
  )
}

# Vertical gradient plus a soft light spot behind the name.
background_args() { # W H top bottom glow-alpha
  local w=$1 h=$2 gs=$(( ($1 > $2 ? $1 : $2) * 9 / 10 ))
  BG_ARGS=(
    -size "${w}x${h}" "gradient:$3-$4"
    \( -size "${gs}x${gs}" "radial-gradient:rgba(255,255,255,$5)-rgba(255,255,255,0)" \)
    -geometry "+$(( (w - gs) / 2 ))-$(( gs * 45 / 100 ))" -compose over -composite
  )
}

make_plugin() { # id name size top bottom accent ink tone motif knobs seed
  local id=$1 name=$2 size=$3 top=$4 bot=$5 acc=$6 ink=$7 tone=$8 motif=$9 knobs=${10} seed=${11}
  local w=${size%x*} h=${size#*x} shade=45
  [[ $tone == light ]] && shade=22
  background_args "$w" "$h" "$top" "$bot" 0.22
  title_args "$w" "$h" "$name" "AUDIO PLUGIN" "$ink" "$acc" "$shade"
  convert "${BG_ARGS[@]}" \
    -draw "$(motif_mvg "$w" "$h" "$acc" "$motif")" \
    -draw "$(panel_mvg "$w" "$h" "$acc" "$tone" "$knobs" "$seed")" \
    "${TITLE_ARGS[@]}" \
    "${JPG_OPTS[@]}" "$out/$id.jpg"
}

make_software() { # id name size top bottom accent mock
  local id=$1 name=$2 size=$3 top=$4 bot=$5 acc=$6 mock=$7
  local w=${size%x*} h=${size#*x}
  background_args "$w" "$h" "$top" "$bot" 0.18
  title_args "$w" "$h" "$name" "SOFTWARE" '#ffffff' "$acc" 45
  convert "${BG_ARGS[@]}" \
    -draw "$(window_mvg "$w" "$h" "$acc" "$mock")" \
    "${TITLE_ARGS[@]}" \
    "${PNG_OPTS[@]}" "PNG24:$out/$id.png"
}

make_icon() { # size
  local s=$1 m=512
  # Drawn at 512 and scaled down so the small icon keeps smooth edges.
  local r=$(( m * 22 / 100 )) cr=$(( m * 26 / 100 )) sw=$(( m * 13 / 100 ))
  convert -size "${m}x${m}" "gradient:${ICON_TOP}-${ICON_BOTTOM}" \
    \( -size "${m}x${m}" xc:none -fill white -draw "roundrectangle 0,0 $(( m - 1 )),$(( m - 1 )) $r,$r" \) \
    -compose copy_opacity -composite -compose over \
    -fill none -stroke '#00000030' -strokewidth "$sw" \
    -draw "circle $(( m / 2 )),$(( m / 2 + m / 64 )) $(( m / 2 + cr )),$(( m / 2 + m / 64 ))" \
    -stroke '#ffffff' \
    -draw "circle $(( m / 2 )),$(( m / 2 )) $(( m / 2 + cr )),$(( m / 2 ))" \
    -filter Lanczos -resize "${s}x${s}" \
    "${PNG_OPTS[@]}" "PNG32:$out/app-icon-$s.png"
}

seed=0
while IFS='|' read -r id name size top bot acc ink tone motif knobs; do
  id=$(trim "$id"); [[ -z $id ]] && continue
  seed=$(( seed + 1 ))
  make_plugin "$id" "$(trim "$name")" "$(trim "$size")" "$(trim "$top")" "$(trim "$bot")" \
    "$(trim "$acc")" "$(trim "$ink")" "$(trim "$tone")" "$(trim "$motif")" "$(trim "$knobs")" "$seed"
  echo "$out/$id.jpg"
done <<< "$PLUGINS"

while IFS='|' read -r id name size top bot acc mock; do
  id=$(trim "$id"); [[ -z $id ]] && continue
  make_software "$id" "$(trim "$name")" "$(trim "$size")" "$(trim "$top")" "$(trim "$bot")" \
    "$(trim "$acc")" "$(trim "$mock")"
  echo "$out/$id.png"
done <<< "$SOFTWARE"

for s in 32 512; do make_icon "$s"; echo "$out/app-icon-$s.png"; done
