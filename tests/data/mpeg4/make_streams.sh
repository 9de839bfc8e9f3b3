#!/bin/sh
# Makes the MPEG-4 Part 2 test streams with Debian's ffmpeg and records ffmpeg's own decode of
# each one as the reference: NAME.m4v (elementary stream), NAME.yref.gz (the luma plane of
# every decoded picture in display order, gzip) and NAME.cref.gz (the two chroma planes). streams.txt lists name, width, height,
# picture count and the longest distance between key frames. Run from this folder; the
# outputs are committed so the tests need no encoder.
set -eu
cd "$(dirname "$0")"
FF="ffmpeg -hide_banner -loglevel error -y"

: > streams.txt
make() {
    name=$1; size=$2; frames=$3; gop=$4; shift 4
    $FF -f lavfi -i "testsrc2=size=${size}:rate=25" -frames:v "$frames" -c:v mpeg4 -g "$gop" "$@" -f m4v "$name.m4v"
    w=${size%x*}; h=${size#*x}
    # Raw 4:2:0 as decoded (no range conversion), split into luma and chroma planes.
    $FF -i "$name.m4v" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p "$name.tmp.yuv"
    python3 -c "
import gzip
w, h = $w, $h
data = open('$name.tmp.yuv', 'rb').read()
frame = w * h * 3 // 2
for suffix, lo, hi in (('yref', 0, w * h), ('cref', w * h, frame)):
    with gzip.GzipFile('$name.' + suffix + '.gz', 'wb', 9, mtime=0) as f:
        f.write(b''.join(data[i + lo:i + hi] for i in range(0, len(data), frame)))
"
    rm -f "$name.tmp.yuv"
    n=$(( $(gzip -dc "$name.yref.gz" | wc -c) / (w * h) ))
    echo "$name $w $h $n $gop" >> streams.txt
}

# Simple profile
make sp_intra_176x144    176x144 8  1  -q:v 4
make sp_ip_176x144       176x144 30 15 -q:v 5
make sp_ip_208x120       208x120 24 12 -q:v 4
make sp_aic_176x144      176x144 24 12 -q:v 3 -flags +aic
make sp_4mv_176x144      176x144 24 12 -q:v 4 -flags +mv4
make sp_resync_176x144   176x144 24 12 -q:v 4 -ps 200
make sp_lowq_176x144     176x144 12 12 -q:v 1 -flags +aic+mv4
make sp_highq_176x144    176x144 24 24 -q:v 20
make sp_ip_352x240       352x240 6  6  -q:v 4 -flags +mv4
make sp_dp_176x144       176x144 24 12 -q:v 3 -flags +aic+mv4 -data_partitioning 1 -ps 300
# Advanced Simple profile
make asp_b_176x144       176x144 30 15 -q:v 4 -bf 2
make asp_qpel_176x144    176x144 24 12 -q:v 4 -flags +qpel+mv4 -bf 1
make asp_mpegq_176x144   176x144 24 12 -q:v 4 -mpeg_quant 1 -bf 1
# MPEG quantisation with matrices of its own, carried in the layer header.
IM=$(python3 -c "print(','.join(str(8 + (i % 8) * 3 + (i // 8) * 2) for i in range(64)))")
NM=$(python3 -c "print(','.join(str(16 + (i % 8) + (i // 8) * 3) for i in range(64)))")
make asp_cqm_176x144     176x144 12 12 -q:v 4 -mpeg_quant 1 -intra_matrix "$IM" -inter_matrix "$NM" -bf 1
make asp_il_176x144      176x144 16 8  -q:v 4 -flags +ildct+ilme -bf 1
make asp_all_176x144     176x144 24 12 -q:v 3 -flags +aic+mv4+qpel -mpeg_quant 1 -bf 2 -ps 300
