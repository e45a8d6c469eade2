#!/usr/bin/env bash
# Host section of the decoder benchmark.
#   host_bench.sh PROGRAM STREAM WORK_DIR
# PROGRAM is host_bench; callgrind counts the instructions of one decode by
# each decoder (only inside bench_decode_<decoder>), WORK_DIR keeps the
# callgrind files.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 PROGRAM STREAM WORK_DIR" >&2
  exit 2
fi
program=$1 stream=$2 work=$3
decoders=(tavilen liblzma lzmadec)
mkdir -p "$work"

speeds=$("$program" speed "$stream")
declare -A mbs ir
size=0
for d in "${decoders[@]}"; do
  mbs[$d]=$(awk -v d="$d" '$1 == d {print $2}' <<<"$speeds")
  out=$work/callgrind.$d.out
  size=$(valgrind --tool=callgrind --toggle-collect="bench_decode_$d" --callgrind-out-file="$out" \
           "$program" once "$d" "$stream" 2>"$work/valgrind.$d.log") \
    || { echo "$0: callgrind run of $d failed, see $work/valgrind.$d.log" >&2; exit 1; }
  ir[$d]=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
done

printf 'Host: %s, %d bytes compressed, %d bytes decoded (%.2f:1)\n' "$(basename "$stream")" \
  "$(stat -c %s "$stream")" "$size" "$(awk -v a="$size" -v b="$(stat -c %s "$stream")" 'BEGIN {print a / b}')"
printf '%-9s %9s %14s %12s %12s\n' decoder MB/s instr/byte vs-liblzma vs-lzmadec
for d in "${decoders[@]}"; do
  awk -v d="$d" -v mbs="${mbs[$d]}" -v ir="${ir[$d]}" -v size="$size" \
      -v lib="${ir[liblzma]}" -v sdk="${ir[lzmadec]}" \
      'BEGIN {printf "%-9s %9.1f %14.2f %12.3f %12.3f\n", d, mbs, ir / size, ir / lib, ir / sdk}'
done
awk -v a="${mbs[tavilen]}" -v b="${mbs[liblzma]}" -v c="${mbs[lzmadec]}" \
  'BEGIN {printf "speed: %.2f x liblzma, %.2f x LzmaDec 9.22\n", a / b, a / c}'

# Where this decoder spends its instructions: the costliest source lines.
echo "costliest lines of this decoder (instructions per output byte):"
callgrind_annotate --auto=yes --show-percs=no --context=0 "$work/callgrind.tavilen.out" 2>/dev/null \
  | awk -v size="$size" '
      /^-- Auto-annotated source: / { file = $NF; sub(".*/", "", file); next }
      /events annotated/ { next }
      file ~ /^(lzma_decode.cpp|range_decoder.h)$/ && $1 ~ /^[0-9,]+$/ {
        n = $1; gsub(",", "", n); line = $0; sub(/^ *[0-9,]+ +/, "", line)
        printf "%8.2f  %s: %s\n", n / size, file, line
      }' \
  | sort -rn | head -12
