#!/usr/bin/python3
"""Writes chorale_melodies.jsonl: hymn-tune-like melodies for the voice-leading
judge of the arranger tests, in the corpus format of data/melodies (pitch,
start tick, duration at 480 ticks per quarter).

Each tune is in 4/4 or 3/4, 8 to 16 bars in phrases of 2 or 4 bars, in a
major or harmonic minor key, mostly quarter notes moving by step with a few
leaps of a third or fourth, an eighth pair now and then, and every phrase
ending on a long note (the last one on the tonic, reached by step).
Deterministic: the same seed always writes the same file.

    /usr/bin/python3 make_chorale_melodies.py > chorale_melodies.jsonl
"""
import json
import random

PPQ = 480
MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 11]  # harmonic minor: the leading note at cadences


def degree_pitch(tonic_pitch, scale, degree):
    octave, step = divmod(degree, 7)
    return tonic_pitch + 12 * octave + scale[step]


def tune(rng, index):
    num = rng.choice([4, 4, 4, 3])
    bars = rng.choice([8, 8, 12, 12, 16, 16] if num == 4 else [8, 12, 16])
    phrase_bars = 2 if (bars == 12 and rng.random() < 0.5) or num == 3 and rng.random() < 0.3 else 4
    tonic = rng.randrange(12)
    minor = rng.random() < 0.3
    scale = MINOR if minor else MAJOR
    # The tonic from B flat below middle C to A above it: the tunes lie
    # between about G3 and E5, a soprano's range.
    tonic_pitch = 60 + tonic if tonic <= 9 else 48 + tonic
    bar = num * PPQ
    notes = []
    degree = rng.choice([0, 2, 4])  # degrees above the tonic
    # Degrees whose pitches stay between G3 and G5.
    low = max(d for d in range(-7, 1) if degree_pitch(tonic_pitch, scale, d) <= 55 or d == 0)
    high = min(d for d in range(4, 15) if degree_pitch(tonic_pitch, scale, d) >= 79 or d == 14) - 1
    tick = 0
    phrases = bars // phrase_bars
    for ph in range(phrases):
        last_phrase = ph == phrases - 1
        phrase_end = (ph + 1) * phrase_bars * bar
        # The final long note of the phrase: a half (4/4) or a dotted half (3/4),
        # a whole note at the end of a 4/4 tune.
        long_len = (4 if last_phrase and num == 4 else (2 if num == 4 else 3)) * PPQ
        long_start = phrase_end - long_len
        if last_phrase:
            target = 0 if rng.random() < 0.8 else 7
        else:
            target = rng.choice([4, 1, 2, 4, 0, 5])
        while tick < long_start:
            remaining = long_start - tick
            steps_left = remaining // PPQ
            if steps_left <= 2 and abs(degree - target) > steps_left:
                move = 1 if target > degree else -1
            elif steps_left == 1:
                move = 1 if target > degree else -1 if target < degree else rng.choice([-1, 1])
                if abs(degree - target) == 0:
                    move = rng.choice([-1, 1])
            else:
                r = rng.random()
                if r < 0.62:
                    move = rng.choice([-1, 1])
                elif r < 0.75:
                    move = 0
                elif r < 0.92:
                    move = rng.choice([-2, 2])
                else:
                    move = rng.choice([-3, 3, -4])
                if degree + move < low or degree + move > high:
                    move = -move
            length = PPQ
            if remaining >= 2 * PPQ and rng.random() < 0.1 and tick % PPQ == 0:
                length = 2 * PPQ
            nxt = degree + move
            if rng.random() < 0.12 and abs(move) == 2 and remaining >= PPQ:
                # an eighth pair filling the third
                mid = degree + (1 if move > 0 else -1)
                notes.append([degree_pitch(tonic_pitch, scale, degree), tick, PPQ // 2])
                notes.append([degree_pitch(tonic_pitch, scale, mid), tick + PPQ // 2, PPQ // 2])
                tick += PPQ
                degree = nxt
                continue
            notes.append([degree_pitch(tonic_pitch, scale, degree), tick, length])
            tick += length
            degree = nxt
        # Reach the phrase's long note by step.
        if abs(degree - target) > 1 and notes:
            degree = target + (1 if degree > target else -1)
            notes[-1][0] = degree_pitch(tonic_pitch, scale, degree)
        degree = target
        notes.append([degree_pitch(tonic_pitch, scale, degree), long_start, long_len])
        tick = phrase_end
        degree = max(low, min(high, target + rng.choice([-1, 0, 1, 2])))
    mode = "minor" if minor else "major"
    return {"id": "chorale-%03d" % index, "meter": [num, 4], "tonic": tonic, "mode": mode, "ppq": PPQ,
            "notes": notes}


def main():
    rng = random.Random(20261227)
    for i in range(120):
        print(json.dumps(tune(rng, i), separators=(",", ":")))


if __name__ == "__main__":
    main()
