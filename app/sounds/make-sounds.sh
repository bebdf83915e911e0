#!/usr/bin/env bash
# Writes the console's wave files into the folder given: the siren "sirena.wav" and the spoken
# numbers 0-19, 20-90 in tens and 100-900 in hundreds (Russian voice of espeak-ng), all as
# 16-bit mono PCM at 22050 Hz.
set -euo pipefail
out=${1:?usage: make-sounds.sh OUTPUT_FOLDER}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

numbers=()
for n in $(seq 0 19); do numbers+=("$n"); done
for n in 20 30 40 50 60 70 80 90 100 200 300 400 500 600 700 800 900; do numbers+=("$n"); done

for n in "${numbers[@]}"; do
  espeak-ng -v ru -s 150 -w "$tmp/raw$n.wav" "$n"
  # Trim the silence around the word so that a number of several files sounds as one.
  sox "$tmp/raw$n.wav" -r 22050 -b 16 -c 1 "$tmp/$n.wav" \
    silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse pad 0 0.05
  mv "$tmp/$n.wav" "$out/$n.wav"
done

# Siren: two rising and falling wails.
sox -n -r 22050 -b 16 -c 1 "$tmp/up.wav" synth 0.8 sine 600:1400 vol 0.6
sox -n -r 22050 -b 16 -c 1 "$tmp/down.wav" synth 0.8 sine 1400:600 vol 0.6
sox "$tmp/up.wav" "$tmp/down.wav" "$tmp/up.wav" "$tmp/down.wav" "$tmp/sirena.wav"
mv "$tmp/sirena.wav" "$out/sirena.wav"
