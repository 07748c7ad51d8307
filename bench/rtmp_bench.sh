#!/usr/bin/env bash
# Builds and runs the RTMP benchmark: our client and ffmpeg push the same
# 1080p30 6000 kbps file into one nginx on loopback, paced and unpaced, and the
# ratios are printed. The first run makes the 60 s file with ffmpeg (cached in
# the build folder).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build="${TRAVIA_BUILD:-$raiz/build}"
TRAVIA_BUILD="$build" "$raiz/scripts/compilar" travia_bench_rtmp >/dev/null
exec "$build/bench/travia_bench_rtmp" "$@"
