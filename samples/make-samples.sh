#!/usr/bin/env bash
# Authors the DVD-Video sample sets in this folder with ffmpeg and dvdauthor:
#
#   consistent/VIDEO_TS/  as dvdauthor wrote it
#   stale/VIDEO_TS/       title set 1 re-authored with a longer clip in a
#                         separate run and dropped into a copy of consistent/
#   shrunk/VIDEO_TS/      the same with a shorter clip
#   no-vmg-menu/VIDEO_TS/ a fresh set without a VMG menu: title set 1 at
#                         sector 32, after unused sectors
#   grown/VIDEO_TS/       consistent/ with title set 1's IFO and BUP padded
#                         by whole zero sectors
#
# Re-running replaces all five sets. Run as root, it installs ffmpeg and
# dvdauthor with apt-get when they are missing.
set -euo pipefail

samples_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sector=2048
grown_sectors=3

install_tools() {
  local missing=()
  command -v ffmpeg >/dev/null || missing+=(ffmpeg)
  command -v dvdauthor >/dev/null || missing+=(dvdauthor)
  [ "${#missing[@]}" -eq 0 ] && return
  if [ "$(id -u)" -ne 0 ]; then
    echo "make-samples: missing ${missing[*]}; install with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq "${missing[@]}" >/dev/null ||
    { apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null; }
}

# clip NAME SOURCE SECONDS TONE_HZ: a half-D1 PAL MPEG-2 program stream with
# mono AC-3, at the coarsest quantizer so every second costs about 30 KiB.
# The bitexact flags keep the output identical from run to run.
clip() {
  local name=$1 source=$2 seconds=$3 tone=$4
  ffmpeg -nostdin -v error -y \
    -f lavfi -i "$source=size=352x288:rate=25:duration=$seconds" \
    -f lavfi -i "sine=frequency=$tone:sample_rate=48000:duration=$seconds" \
    -target pal-dvd -s 352x288 -aspect 4:3 -q:v 31 -qmin 31 \
    -b:a 64k -ac 1 -fflags +bitexact -flags +bitexact \
    "$work/$name.mpg"
}

# write_xml FILE TITLE1_CLIP [no-vmg-menu]: three title sets, menus in the
# VMG (unless no-vmg-menu) and in title sets 1 and 3; title set 2 has none,
# so its VTSM_VOBS_SA stays 0. Without a VMG menu, the titles that would
# call it end the disc instead.
write_xml() {
  local vmgm back="call vmgm menu entry title;"
  vmgm='    <menus>
      <video format="pal" aspect="4:3"/>
      <pgc entry="title">
        <vob file="'"$work"'/vmg_menu.mpg"/>
        <post>jump title 1;</post>
      </pgc>
    </menus>'
  if [ "${3:-}" = no-vmg-menu ]; then
    vmgm=""
    back="exit;"
  fi
  cat >"$1" <<EOF
<dvdauthor>
  <vmgm>
$vmgm
  </vmgm>
  <titleset>
    <menus>
      <video format="pal" aspect="4:3"/>
      <pgc entry="root">
        <vob file="$work/ts1_menu.mpg"/>
        <post>jump title 1;</post>
      </pgc>
    </menus>
    <titles>
      <video format="pal" aspect="4:3"/>
      <pgc>
        <vob file="$work/$2.mpg" chapters="0,1"/>
        <post>jump title 2;</post>
      </pgc>
      <pgc>
        <vob file="$work/ts1_b.mpg"/>
        <vob file="$work/ts1_c.mpg"/>
        <post>$back</post>
      </pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <video format="pal" aspect="4:3"/>
      <pgc>
        <vob file="$work/ts2_a.mpg"/>
        <vob file="$work/ts2_b.mpg"/>
        <vob file="$work/ts2_c.mpg"/>
        <post>$back</post>
      </pgc>
    </titles>
  </titleset>
  <titleset>
    <menus>
      <video format="pal" aspect="4:3"/>
      <pgc entry="root">
        <vob file="$work/ts3_menu.mpg"/>
        <post>jump title 1;</post>
      </pgc>
    </menus>
    <titles>
      <video format="pal" aspect="4:3"/>
      <pgc>
        <vob file="$work/ts3_a.mpg"/>
        <post>jump title 2;</post>
      </pgc>
      <pgc>
        <vob file="$work/ts3_b.mpg"/>
        <post>$back</post>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
}

# author XML OUT: one dvdauthor run into OUT/VIDEO_TS.
author() {
  rm -rf "$2"
  mkdir -p "$2"
  VIDEO_FORMAT=PAL dvdauthor -o "$2" -x "$1" >"$work/dvdauthor.log" 2>&1 ||
    { cat "$work/dvdauthor.log" >&2; exit 1; }
}

make_clips() {
  clip vmg_menu smptebars 2 330
  clip ts1_menu smptebars 1 392
  clip ts1_a testsrc 2 440
  clip ts1_a_long testsrc 4 440
  clip ts1_a_short testsrc 1 440
  clip ts1_b testsrc 1 494
  clip ts1_c smptebars 1 523
  clip ts2_a testsrc 1 587
  clip ts2_b smptebars 1 659
  clip ts2_c testsrc 1 698
  clip ts3_menu smptebars 1 784
  clip ts3_a testsrc 1 880
  clip ts3_b smptebars 1 988
}

replace_set() {
  rm -rf "$samples_dir/$1"
  mkdir -p "$samples_dir/$1"
  cp -a "$2" "$samples_dir/$1/VIDEO_TS"
}

sectors_of() { echo $(( $(stat -c %s "$1") / sector )); }

# dvdauthor never lets title set 1 start before sector 32: a smaller VMG gets
# a VMG_EA of 31 and title search pointers that leave a gap after
# VIDEO_TS.BUP. The 2-second VMG menu keeps the VMG above that, so the
# consistent set really is gapless.
check_vmg_size() {
  local dir=$samples_dir/consistent/VIDEO_TS total=0 file
  for file in VIDEO_TS.IFO VIDEO_TS.VOB VIDEO_TS.BUP; do
    total=$(( total + $(sectors_of "$dir/$file") ))
  done
  if [ "$total" -lt 32 ]; then
    echo "make-samples: the VMG has only $total sectors; dvdauthor records it as 32, leaving a gap" >&2
    exit 1
  fi
}

# The stale and shrunk sets are only what they claim if title set 1's title
# VOBS really changed size.
check_reauthored_size() { # folder
  local old new
  old=$(sectors_of "$samples_dir/consistent/VIDEO_TS/VTS_01_1.VOB")
  new=$(sectors_of "$1/VIDEO_TS/VTS_01_1.VOB")
  if [ "$old" -eq "$new" ]; then
    echo "make-samples: re-authored VTS_01_1.VOB has the old size ($old sectors)" >&2
    exit 1
  fi
}

# reauthor NAME CLIP: title set 1 authored again with CLIP as its first
# clip, its files dropped into a copy of consistent/.
reauthor() {
  write_xml "$work/$1.xml" "$2"
  author "$work/$1.xml" "$work/$1"
  check_reauthored_size "$work/$1"
  replace_set "$1" "$samples_dir/consistent/VIDEO_TS"
  rm -f "$samples_dir/$1"/VIDEO_TS/VTS_01_*
  cp "$work/$1"/VIDEO_TS/VTS_01_* "$samples_dir/$1/VIDEO_TS/"
}

make_grown() {
  replace_set grown "$samples_dir/consistent/VIDEO_TS"
  local file
  for file in VTS_01_0.IFO VTS_01_0.BUP; do
    head -c $(( grown_sectors * sector )) /dev/zero >>"$samples_dir/grown/VIDEO_TS/$file"
  done
}

# Without a VMG menu the VMG is far below 32 sectors: dvdauthor records
# title set 1 at sector 32 and leaves the sectors before it unused.
make_no_vmg_menu() {
  write_xml "$work/no-vmg-menu.xml" ts1_a no-vmg-menu
  author "$work/no-vmg-menu.xml" "$work/no-vmg-menu"
  replace_set no-vmg-menu "$work/no-vmg-menu/VIDEO_TS"
}

install_tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_clips
write_xml "$work/consistent.xml" ts1_a
author "$work/consistent.xml" "$work/consistent"
replace_set consistent "$work/consistent/VIDEO_TS"
check_vmg_size
reauthor stale ts1_a_long
reauthor shrunk ts1_a_short
make_grown
make_no_vmg_menu
du -sb "$samples_dir"/consistent "$samples_dir"/stale "$samples_dir"/shrunk "$samples_dir"/grown "$samples_dir"/no-vmg-menu
