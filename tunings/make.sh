#!/usr/bin/env bash
# Makes every shipped tuning file with tembrix-tune, from the pitches each is defined by.
# Usage: tunings/make.sh TEMBRIX-TUNE [FOLDER]   (FOLDER: where to write them; tunings/ itself
# when not given). A test runs it and compares what it writes with the shipped files byte for
# byte, so a change here or in the tool's writer shows there.
set -euo pipefail
tool="$1"
folder="${2:-$(dirname "${BASH_SOURCE[0]}")}"
tune() { "$tool" make "$@" >/dev/null; }

tune -o "$folder/equal.tux" --name "Twelve-tone equal temperament" \
  --cents "0 100 200 300 400 500 600 700 800 900 1000 1100" \
  --about "It wins when no key of another file fits the notes better: augmented triads always, and
diminished sevenths and clusters against the 5-limit just, Pythagorean and meantone files
(just7.tux takes both, the well temperaments take clusters)."

tune -o "$folder/just5.tux" --name "Just intonation, 5-limit, for major and minor chords" \
  --ratios "1 16/15 9/8 6/5 5/4 4/3 45/32 3/2 8/5 5/3 9/5 15/8" \
  --about "Pitch classes C C# D D# E F F# G G# A A# B at the ratios 1/1 16/15 9/8 6/5 5/4 4/3 45/32
3/2 8/5 5/3 9/5 15/8 above C: pure major triads on C, C#, Eb, F, G, Ab and pure minor triads
on C, E, F, G, A, B. Wolves include the fifth D-A and the minor third D-F, 21.51 cents flat."

tune -o "$folder/just5mm.tux" --name "Just intonation, 5-limit, major-minor: D as 10/9" \
  --ratios "1 16/15 10/9 6/5 5/4 4/3 45/32 3/2 8/5 5/3 9/5 15/8" \
  --about "As just5.tux, but D is 10/9 above C instead of 9/8: the minor triad on the supertonic,
D-F-A, is pure (D-F 6/5, D-A 3/2), and the fifth G-D (40/27) becomes the wolf, 21.51 cents flat."

tune -o "$folder/just7.tux" --name "Just intonation, 7-limit, with the harmonic seventh" \
  --ratios "1 16/15 9/8 6/5 5/4 4/3 45/32 3/2 8/5 5/3 7/4 15/8" --just "7/4 7/6" \
  --about "As just5.tux, but Bb is 7/4 above C instead of 9/5: C E G Bb is the harmonic seventh chord
4:5:6:7, with G-Bb 7/6 and E-Bb 7/5. The weights count 7/4 and 7/6 as just besides the 5-limit
ratios (tembrix-tune show just7.tux --just \"7/4 7/6\" judges its intervals so)."

tune -o "$folder/kirnb3.tux" --name "Kirnberger III (1779)" \
  --ratios "1 256/243 5^(1/2)/2 32/27 5/4 4/3 45/32 5^(1/4) 128/81 5^(3/4)/2 16/9 15/8" \
  --about "The four fifths C-G-D-A-E are each a quarter of the syntonic comma (81/80, 21.51 cents)
narrow, so that C-E is a pure 5/4; F#-C# is a schisma (1.95 cents) narrow; the other seven
fifths are pure 3/2."

tune -o "$folder/mean6.tux" --name "Sixth-comma meantone" \
  --ratios "1 2187/2048*(81/80)^(-7/6) 9/8*(81/80)^(-1/3) 32/27*(81/80)^(1/2) 81/64*(81/80)^(-2/3)
            4/3*(81/80)^(1/6) 729/512*(81/80)^(-1) 3/2*(81/80)^(-1/6) 6561/4096*(81/80)^(-4/3)
            27/16*(81/80)^(-1/2) 16/9*(81/80)^(1/3) 243/128*(81/80)^(-5/6)" \
  --about "A chain of eleven fifths, each a sixth of the syntonic comma (81/80) narrow, from Eb to G#:
every pitch class is its Pythagorean ratio times 81/80 to the power of minus a sixth of its
fifths from C."

tune -o "$folder/meantone.tux" --name "Quarter-comma meantone" \
  --ratios "1 5^(7/4)/16 5^(1/2)/2 4/5^(3/4) 5/4 2/5^(1/4) 5^(3/2)/8 5^(1/4) 25/16 5^(3/4)/2 4/5^(1/2) 5^(5/4)/4" \
  --about "A chain of eleven fifths of 5^(1/4) (696.58 cents, a quarter of the syntonic comma flat) from
Eb to G#, so that the eight major thirds C-E, D-F#, E-G#, F-A, G-B, A-C#, Bb-D, Eb-G are pure
5/4. The wolf fifth G#-Eb is 35.68 cents sharp; the thirds spelt as diminished fourths are
41.06 cents sharp."

tune -o "$folder/pythag.tux" --name "Pythagorean tuning" \
  --ratios "1 2187/2048 9/8 32/27 81/64 4/3 729/512 3/2 6561/4096 27/16 16/9 243/128" \
  --about "A chain of eleven pure fifths (3/2) from Eb to G#; the wolf fifth is G#-Eb (23.46 cents flat).
Major thirds such as C-E are 81/64, 21.51 cents sharp of 5/4; the thirds spelt as diminished
fourths (B-Eb, F#-Bb, C#-F, G#-C) are 8192/6561, only 1.95 cents flat of 5/4."

tune -o "$folder/vallotti.tux" --name "Vallotti" \
  --ratios "1 256/243*(531441/524288)^(1/6) 9/8*(531441/524288)^(-1/3) 32/27*(531441/524288)^(1/6)
            81/64*(531441/524288)^(-2/3) 4/3*(531441/524288)^(1/6) 1024/729*(531441/524288)^(1/6)
            3/2*(531441/524288)^(-1/6) 128/81*(531441/524288)^(1/6) 27/16*(531441/524288)^(-1/2)
            16/9*(531441/524288)^(1/6) 243/128*(531441/524288)^(-5/6)" \
  --about "The six fifths F-C-G-D-A-E-B are each a sixth of the Pythagorean comma (531441/524288,
23.46 cents) narrow; the six fifths B-F#-C#-G#-Eb-Bb-F are pure 3/2."

tune -o "$folder/werck3.tux" --name "Werckmeister III (1691)" \
  --ratios "1 256/243 64/81*2^(1/2) 32/27 256/243*2^(1/4) 4/3 1024/729 8/9*2^(3/4) 128/81
            1024/729*2^(1/4) 16/9 128/81*2^(1/4)" \
  --about "The four fifths C-G, G-D, D-A and B-F# are each a quarter of the Pythagorean comma
(531441/524288, 23.46 cents) narrow; the other eight fifths are pure 3/2."

tune -o "$folder/young.tux" --name "Young's second temperament (1799)" \
  --ratios "1 256/243 9/8*(531441/524288)^(-1/3) 32/27 81/64*(531441/524288)^(-2/3) 4/3
            729/512*(531441/524288)^(-1) 3/2*(531441/524288)^(-1/6) 128/81
            27/16*(531441/524288)^(-1/2) 16/9 243/128*(531441/524288)^(-5/6)" \
  --about "The six fifths C-G-D-A-E-B-F# are each a sixth of the Pythagorean comma (531441/524288,
23.46 cents) narrow; the six fifths F#-C#-G#-Eb-Bb-F-C are pure 3/2: Vallotti's temperament a
fifth higher."
