#!/usr/bin/env bash
# ms per frame of our H.264 path against ffmpeg's own libx264 on the same raw
# NV12 frames, same settings (CBR 6000 kbps, zerolatency, High, 2 s keys),
# for each preset and canvas shape; then how many 1080p30 encodes keep up at
# once. Each figure is the best of three alternating runs, since the machine
# is shared. Usage: bench/codificador_comparar.sh [build dir]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$raiz/build}"
bench="$build/bench/travia_bench_codificador"
TRAVIA_BUILD="$build" "$raiz/scripts/compilar" travia_bench_codificador >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

nuestro() {  # size preset -> ms per frame; the cores a 30 fps encode keeps busy go to $tmp/nucleos
  "$bench" --benchmark_filter="^Codificar/$1/$2/" --benchmark_format=csv 2>/dev/null |
    awk -F, -v f="$tmp/nucleos" '/^"Codificar/ {print $3; print $NF > f}'
}

ffmpeg_ms() {  # w h preset yuv -> ms per frame
  local vueltas=3 cuadros=$((90 * 4))
  local rtime
  rtime=$(ffmpeg -hide_banner -nostdin -benchmark -stream_loop "$vueltas" \
    -f rawvideo -pix_fmt nv12 -s "$1x$2" -r 30 -i "$4" \
    -c:v libx264 -preset "$3" -tune zerolatency -profile:v high -g 90 -forced-idr 1 \
    -b:v 6000k -maxrate 6000k -bufsize 6000k -x264-params scenecut=0:filler=1 \
    -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv \
    -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p')
  awk -v t="$rtime" -v n="$cuadros" 'BEGIN {printf "%.3f\n", t * 1000 / n}'
}

menor() { awk -v a="$1" -v b="$2" 'BEGIN {print (a < b ? a : b)}'; }

echo "nucleos: $(nproc)  carga: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-10s %-10s %12s %12s %8s %14s\n" tamano preset "nuestro ms" "ffmpeg ms" ratio "nucleos a 30fps"
for tam in 1920x1080 1080x1920; do
  w=${tam%x*}; h=${tam#*x}
  yuv="$tmp/$tam.yuv"
  "$bench" --yuv "$yuv" "$w" "$h"
  for preset in ultrafast superfast veryfast; do
    a=1e9; b=1e9; c=1e9
    for _ in 1 2 3; do
      a=$(menor "$a" "$(nuestro "$tam" "$preset")")
      c=$(menor "$c" "$(cat "$tmp/nucleos")")
      b=$(menor "$b" "$(ffmpeg_ms "$w" "$h" "$preset" "$yuv")")
    done
    printf "%-10s %-10s %12.2f %12.2f %8.3f %14.2f\n" "$tam" "$preset" "$a" "$b" \
      "$(awk -v a="$a" -v b="$b" 'BEGIN {print a / b}')" "$c"
  done
  rm -f "$yuv"
done

echo
echo "codificaciones 1080p30 simultaneas (fps de la mas lenta; tiempo real si >= 30):"
"$bench" --benchmark_filter='^Simultaneas/' --benchmark_format=console 2>/dev/null | grep Simultaneas
