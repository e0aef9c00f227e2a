#!/usr/bin/python3
"""Trains the melody generator's two networks and writes engine/NetworkWeights.cpp.

The pitch network (19 -> 64 -> 64 -> 25) predicts the interval to the next note
(-12..+12 semitones) from the last two intervals, the previous pitch relative
to the tonic, the mode, the position of the note in its bar and its duration.
The rhythm network (14 -> 64 -> 64 -> 5) predicts the duration class of the
next note of a bar from the two previous duration classes and the position in
the bar. The inputs are built exactly as engine/MelodyNetworks.cpp builds them
at generation time.

Training is deterministic: one fixed seed, single-threaded float64 arithmetic,
tunes split into training and held-out sets by a hash of their opening. The
weights are rounded to float32 only when written.

Usage (Debian's Python with python3-numpy):
    /usr/bin/python3 tools/train_melody_networks.py              # train, write engine/NetworkWeights.cpp
    /usr/bin/python3 tools/train_melody_networks.py --check      # train, compare with the committed file
    /usr/bin/python3 tools/train_melody_networks.py --limit 40 --epochs 1 --out /tmp/w.cpp
    /usr/bin/python3 tools/train_melody_networks.py --forward pitch 0.5 ... (19 inputs)
"""
import os

# Single-threaded linear algebra: the result must not depend on how a BLAS
# library splits its work between threads.
for var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS", "BLIS_NUM_THREADS"):
    os.environ[var] = "1"

import argparse
import hashlib
import json
import re
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_CORPUS = os.path.join(ROOT, "data", "melodies", "oneills-melodies.jsonl")
DEFAULT_OUT = os.path.join(ROOT, "engine", "NetworkWeights.cpp")

SEED = 20240617
HIDDEN = 64
PITCH_INPUTS, PITCH_OUTPUTS = 19, 25
RHYTHM_INPUTS, RHYTHM_OUTPUTS = 14, 5

# Interval prior of the pitch sampler (index = interval + 12): the baseline the
# pitch network is compared with.
INTERVAL_PRIOR = np.array([
    0.038718, 0.002367, 0.010460, 0.023325, 0.017847, 0.064436, 0.009010, 0.119886,
    0.114656, 0.230650, 0.629497, 0.234133, 1.000000, 0.196567, 0.529330, 0.224676,
    0.103675, 0.136060, 0.011452, 0.067361, 0.019719, 0.030799, 0.014241, 0.005007,
    0.039586])

# Scale types of the corpus modes, and which of them count as minor-like.
MODE_MINOR_LIKE = {"major": 0, "minor": 1, "dorian": 0, "mixolydian": 0, "lydian": 0, "phrygian": 1}


# ---------------------------------------------------------------------------
# Input encoding (mirrors engine/MelodyNetworks.cpp at 480 ticks per quarter)

def network_duration_class(ticks):
    if ticks <= 150:
        return 0
    if ticks <= 300:
        return 1
    if ticks <= 600:
        return 2
    if ticks <= 1200:
        return 3
    return 4


def pitch_inputs(last_interval, interval_before, previous_pitch, tonic, minor_like, position, duration):
    x = [0.0] * PITCH_INPUTS
    x[0] = max(-12, min(12, last_interval)) / 24.0 + 0.5
    x[1] = max(-12, min(12, interval_before)) / 24.0 + 0.5
    x[2 + (previous_pitch - tonic) % 12] = 1.0
    x[14] = 1.0 if minor_like else 0.0
    x[15] = (position % 1920) / 1920.0
    x[16] = 1.0 if position % 480 == 0 else 0.0
    x[17] = min(duration / 1920.0, 1.0)
    x[18] = max(0.0, min(1.0, (previous_pitch - 48) / 48.0))
    return x


def rhythm_inputs(position, previous, before, bar_length):
    x = [0.0] * RHYTHM_INPUTS
    x[network_duration_class(previous)] = 1.0
    x[5 + network_duration_class(before)] = 1.0
    x[10] = min(position / 1920.0, 1.0)
    x[11] = 1.0 if position % 480 == 0 else 0.0
    x[12] = 1.0 if position == 0 else 0.0
    x[13] = max(0.0, (bar_length - position) / 1920.0)
    return x


# ---------------------------------------------------------------------------
# Corpus

def read_corpus(path):
    tunes = []
    with open(path, "r", encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line:
                tunes.append(json.loads(line))
    return tunes


def tune_examples(tune):
    """Pitch and rhythm examples (inputs, target) of one tune."""
    notes = tune["notes"]
    ppq = tune.get("ppq", 480)
    num, den = tune["meter"]
    bar = max(1, ppq * 4 * num // den)
    scale = 480.0 / ppq
    tonic = tune["tonic"] % 12
    minor_like = MODE_MINOR_LIKE.get(tune["mode"], 0)
    pitches = [n[0] for n in notes]
    starts = [n[1] for n in notes]
    iois = [starts[i + 1] - starts[i] for i in range(len(notes) - 1)] + [notes[-1][2]] if notes else []

    pitch_x, pitch_y, rhythm_x, rhythm_y = [], [], [], []
    for i in range(1, len(notes)):
        target = pitches[i] - pitches[i - 1]
        if abs(target) > 12 or iois[i] <= 0:
            continue
        last = pitches[i - 1] - pitches[i - 2] if i >= 2 else 0
        before = pitches[i - 2] - pitches[i - 3] if i >= 3 else 0
        position = int(round((starts[i] % bar) * scale))
        duration = int(round(iois[i] * scale))
        pitch_x.append(pitch_inputs(last, before, pitches[i - 1], tonic, minor_like, position, duration))
        pitch_y.append(target + 12)

    # Rhythm: the generator draws each bar from its start with both previous
    # durations set to one quarter; follow the same state through the tune.
    current_bar, previous, before = None, 480, 480
    for i in range(len(notes)):
        if iois[i] <= 0:
            continue
        bar_index = starts[i] // bar
        if bar_index != current_bar:
            current_bar, previous, before = bar_index, 480, 480
        position = int(round((starts[i] % bar) * scale))
        value = int(round(iois[i] * scale))
        bar_length = int(round(bar * scale))
        if position + value <= bar_length:   # the generator never crosses a bar line
            rhythm_x.append(rhythm_inputs(position, previous, before, bar_length))
            rhythm_y.append(network_duration_class(value))
        before, previous = previous, value
    return pitch_x, pitch_y, rhythm_x, rhythm_y


def is_held_out(tune):
    """Held out by a hash of the tune's opening, so that two transcriptions of
    one tune (the corpus keeps near duplicates) land on the same side."""
    notes = tune["notes"]
    tonic = tune["tonic"]
    key = ",".join("%d:%d" % ((n[0] - tonic) % 12, n[2]) for n in notes[:16])
    return hashlib.sha256(key.encode("ascii")).digest()[0] % 10 == 0


def build_sets(tunes):
    sets = {"train": [[], [], [], []], "test": [[], [], [], []]}
    for tune in tunes:
        part = sets["test" if is_held_out(tune) else "train"]
        for k, values in enumerate(tune_examples(tune)):
            part[k].extend(values)
    out = {}
    for name, (px, py, rx, ry) in sets.items():
        out[name] = (np.array(px, dtype=np.float64).reshape(-1, PITCH_INPUTS), np.array(py, dtype=np.int64),
                     np.array(rx, dtype=np.float64).reshape(-1, RHYTHM_INPUTS), np.array(ry, dtype=np.int64))
    return out


# ---------------------------------------------------------------------------
# Network

def init_network(rng, n_in, n_out):
    def layer(fan_in, fan_out):
        w = rng.normal(0.0, np.sqrt(2.0 / fan_in), size=(fan_out, fan_in))
        return w, np.zeros(fan_out)
    w1, b1 = layer(n_in, HIDDEN)
    w2, b2 = layer(HIDDEN, HIDDEN)
    w3, b3 = layer(HIDDEN, n_out)
    return [w1, b1, w2, b2, w3, b3]


def forward(params, x):
    w1, b1, w2, b2, w3, b3 = params
    h1 = np.maximum(x @ w1.T + b1, 0.0)
    h2 = np.maximum(h1 @ w2.T + b2, 0.0)
    logits = h2 @ w3.T + b3
    return h1, h2, logits


def softmax(logits):
    z = logits - logits.max(axis=1, keepdims=True)
    e = np.exp(z)
    return e / e.sum(axis=1, keepdims=True)


def train_network(rng, x, y, n_out, epochs, batch=256, lr=2e-3, l2=1e-5):
    params = init_network(rng, x.shape[1], n_out)
    m = [np.zeros_like(p) for p in params]
    v = [np.zeros_like(p) for p in params]
    beta1, beta2, eps = 0.9, 0.999, 1e-8
    step = 0
    n = x.shape[0]
    for epoch in range(epochs):
        order = rng.permutation(n)
        rate = lr * (0.5 ** (epoch // max(1, epochs // 3)))
        for start in range(0, n, batch):
            idx = order[start:start + batch]
            xb, yb = x[idx], y[idx]
            h1, h2, logits = forward(params, xb)
            p = softmax(logits)
            p[np.arange(len(idx)), yb] -= 1.0
            g3 = p / len(idx)
            w1, b1, w2, b2, w3, b3 = params
            gw3 = g3.T @ h2
            gb3 = g3.sum(axis=0)
            g2 = (g3 @ w3) * (h2 > 0)
            gw2 = g2.T @ h1
            gb2 = g2.sum(axis=0)
            g1 = (g2 @ w2) * (h1 > 0)
            gw1 = g1.T @ xb
            gb1 = g1.sum(axis=0)
            grads = [gw1 + l2 * w1, gb1, gw2 + l2 * w2, gb2, gw3 + l2 * w3, gb3]
            step += 1
            for k in range(6):
                m[k] = beta1 * m[k] + (1 - beta1) * grads[k]
                v[k] = beta2 * v[k] + (1 - beta2) * grads[k] * grads[k]
                mh = m[k] / (1 - beta1 ** step)
                vh = v[k] / (1 - beta2 ** step)
                params[k] = params[k] - rate * mh / (np.sqrt(vh) + eps)
    return [p.astype(np.float32) for p in params]


def evaluate(params32, x, y):
    """Cross-entropy (nats) and top-1 accuracy of the float32 network."""
    params = [p.astype(np.float64) for p in params32]
    _, _, logits = forward(params, x)
    p = softmax(logits)
    ce = float(-np.mean(np.log(np.maximum(p[np.arange(len(y)), y], 1e-12))))
    acc = float(np.mean(np.argmax(p, axis=1) == y))
    return ce, acc


def evaluate_distribution(dist, y):
    dist = np.asarray(dist, dtype=np.float64)
    dist = dist / dist.sum()
    ce = float(-np.mean(np.log(dist[y])))
    acc = float(np.mean(int(np.argmax(dist)) == y))
    return ce, acc


# ---------------------------------------------------------------------------
# Output

def c_float(value):
    text = "%.9g" % float(value)
    if "e" not in text and "." not in text and "n" not in text:
        text += ".0"
    return text + "f"


def c_array(name, values, per_line=8):
    flat = np.asarray(values, dtype=np.float32).reshape(-1)
    lines = ["const float %s[%d] = {" % (name, flat.size)]
    for i in range(0, flat.size, per_line):
        lines.append("    " + ", ".join(c_float(v) for v in flat[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


ARRAY_NAMES = ["W1", "b1", "W2", "b2", "W3", "b3"]


def write_source(path, pitch, rhythm, summary):
    parts = [
        "// Generated by tools/train_melody_networks.py; do not edit by hand.",
        "// Re-run the tool to reproduce it (see tools/README.md).",
        "// clang-format off",
        "//",
    ]
    parts += ["// " + line for line in summary]
    parts += ["", '#include "engine/NetworkWeights.h"', "", "namespace engine::networkWeights", "{"]
    for prefix, params in (("pitch", pitch), ("rhythm", rhythm)):
        for name, values in zip(ARRAY_NAMES, params):
            parts.append(c_array(prefix + name, values))
            parts.append("")
    parts.append("}")
    text = "\n".join(parts) + "\n"
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
    return text


def read_source(path):
    with open(path, "r", encoding="ascii") as f:
        text = f.read()
    arrays = {}
    for match in re.finditer(r"const float (\w+)\[(\d+)\] = \{(.*?)\};", text, re.S):
        values = [float(v.rstrip("f")) for v in match.group(3).replace("\n", " ").split(",") if v.strip()]
        arrays[match.group(1)] = np.array(values, dtype=np.float32)
    return arrays


def forward_from_source(path, kind, inputs):
    arrays = read_source(path)
    n_in, n_out = (PITCH_INPUTS, PITCH_OUTPUTS) if kind == "pitch" else (RHYTHM_INPUTS, RHYTHM_OUTPUTS)
    shapes = [(HIDDEN, n_in), (HIDDEN,), (HIDDEN, HIDDEN), (HIDDEN,), (n_out, HIDDEN), (n_out,)]
    params = [arrays[kind + name].astype(np.float64).reshape(shape) for name, shape in zip(ARRAY_NAMES, shapes)]
    x = np.array([inputs], dtype=np.float64)
    _, _, logits = forward(params, x)
    return softmax(logits)[0]


# ---------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--corpus", default=DEFAULT_CORPUS)
    parser.add_argument("--out", default=DEFAULT_OUT)
    parser.add_argument("--epochs", type=int, default=12)
    parser.add_argument("--limit", type=int, default=0, help="use only the first N tunes (quick runs)")
    parser.add_argument("--check", action="store_true", help="train and compare with --out instead of writing it")
    parser.add_argument("--forward", nargs="+", metavar="VALUE",
                        help="print the probabilities of 'pitch' or 'rhythm' for the given inputs, read from --out")
    args = parser.parse_args()

    if args.forward:
        kind, values = args.forward[0], [float(v) for v in args.forward[1:]]
        expected = PITCH_INPUTS if kind == "pitch" else RHYTHM_INPUTS
        if kind not in ("pitch", "rhythm") or len(values) != expected:
            parser.error("--forward pitch|rhythm followed by %d or %d inputs" % (PITCH_INPUTS, RHYTHM_INPUTS))
        print(" ".join("%.9g" % p for p in forward_from_source(args.out, kind, values)))
        return 0

    tunes = read_corpus(args.corpus)
    if args.limit > 0:
        tunes = tunes[:args.limit]
    sets = build_sets(tunes)
    px, py, rx, ry = sets["train"]
    tpx, tpy, trx, try_ = sets["test"]

    rng = np.random.default_rng(SEED)
    pitch = train_network(rng, px, py, PITCH_OUTPUTS, args.epochs)
    rhythm = train_network(rng, rx, ry, RHYTHM_OUTPUTS, args.epochs)

    held_out_tunes = sum(1 for t in tunes if is_held_out(t))
    summary = ["Corpus: %d tunes (%d held out); seed %d; %d epochs." % (len(tunes), held_out_tunes, SEED, args.epochs),
               "Training examples: pitch %d, rhythm %d; held-out: pitch %d, rhythm %d."
               % (len(py), len(ry), len(tpy), len(try_))]
    if len(tpy) and len(try_):
        pitch_net = evaluate(pitch, tpx, tpy)
        pitch_prior = evaluate_distribution(INTERVAL_PRIOR, tpy)
        rhythm_net = evaluate(rhythm, trx, try_)
        rhythm_uniform = (float(np.log(RHYTHM_OUTPUTS)), float(np.mean(try_ == 0)))
        marginal = np.bincount(ry, minlength=RHYTHM_OUTPUTS) + 1.0
        rhythm_marginal = evaluate_distribution(marginal, try_)
        summary += [
            "Held-out cross-entropy (nats) / top-1 accuracy:",
            "  pitch network      %.4f / %.4f" % pitch_net,
            "  interval prior     %.4f / %.4f" % pitch_prior,
            "  rhythm network     %.4f / %.4f" % rhythm_net,
            "  uniform (5 classes) %.4f / %.4f" % rhythm_uniform,
            "  training class frequencies %.4f / %.4f" % rhythm_marginal,
        ]
    for line in summary:
        print(line)

    if args.check:
        import tempfile
        with tempfile.TemporaryDirectory() as tmp:
            fresh = write_source(os.path.join(tmp, "NetworkWeights.cpp"), pitch, rhythm, summary)
        with open(args.out, "r", encoding="ascii") as f:
            same = f.read() == fresh
        print("identical to %s" % args.out if same else "DIFFERS from %s" % args.out)
        return 0 if same else 1
    write_source(args.out, pitch, rhythm, summary)
    print("wrote %s" % args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
