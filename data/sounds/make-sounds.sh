#!/bin/sh
# Makes the six cue sounds the host offers as "默认" in its settings: 16-bit mono 22050 Hz WAV,
# each under a second. Needs sox. The files are kept in the repository, so that building needs
# nothing of this; run it again only to change a sound. -D and -R keep the output the same on
# every run (no dither noise, fixed random seed).
set -e
cd "$(dirname "$0")"
out="-D -R -n -r 22050 -b 16 -c 1"

# 准备 (prepare): two soft rising notes.
sox $out prepare.wav synth 0.18 sine 660 fade h 0.01 0.18 0.04 : synth 0.28 sine 880 fade h 0.01 0.28 0.12 vol 0.7
# 开始 (start): one bright tone.
sox $out start.wav synth 0.35 sine 1175 sine 1760 remix 1,2 fade h 0.005 0.35 0.15 vol 0.8
# 犯规 (foul): a low buzzer.
sox $out foul.wav synth 0.6 square 170 vol 0.45 lowpass 1800 fade h 0.01 0.6 0.08
# 倒计时 (countdown tick): a short click, once a second.
sox $out tick.wav synth 0.07 sine 1000 fade h 0.002 0.07 0.05 vol 0.8
# 成功 (winner): a rising arpeggio.
sox $out winner.wav synth 0.12 sine 523 fade h 0.005 0.12 0.03 : synth 0.12 sine 659 fade h 0.005 0.12 0.03 \
    : synth 0.12 sine 784 fade h 0.005 0.12 0.03 : synth 0.4 sine 1047 fade h 0.005 0.4 0.25 vol 0.8
# 时间到 (time up, of the buzz window and of the answer clock): three falling notes.
sox $out timeup.wav synth 0.2 sine 880 fade h 0.005 0.2 0.05 : synth 0.2 sine 698 fade h 0.005 0.2 0.05 \
    : synth 0.45 sine 523 fade h 0.005 0.45 0.3 vol 0.8
