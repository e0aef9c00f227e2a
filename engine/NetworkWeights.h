#pragma once
/*  The constant weights of the melody generator's two networks.

    Both are dense 3-layer perceptrons, float32, stored row by row: one row per
    unit of the receiving layer, one column per input, each matrix followed by
    its bias vector.

        pitch network   19 -> 64 (ReLU) -> 64 (ReLU) -> 25  (intervals -12..+12)
        rhythm network  14 -> 64 (ReLU) -> 64 (ReLU) -> 5   (duration classes)

    The values live in NetworkWeights.cpp, which tools/train_melody_networks.py
    writes from the folk-melody corpus (tools/README.md tells how to re-run it).
    Read-only data: safe to read from any thread. Evaluated by MelodyNetworks.
*/

namespace engine::networkWeights
{
constexpr int hiddenUnits = 64;
constexpr int pitchInputs = 19;
constexpr int pitchOutputs = 25;
constexpr int rhythmInputs = 14;
constexpr int rhythmOutputs = 5;

extern const float pitchW1[hiddenUnits * pitchInputs];
extern const float pitchb1[hiddenUnits];
extern const float pitchW2[hiddenUnits * hiddenUnits];
extern const float pitchb2[hiddenUnits];
extern const float pitchW3[pitchOutputs * hiddenUnits];
extern const float pitchb3[pitchOutputs];

extern const float rhythmW1[hiddenUnits * rhythmInputs];
extern const float rhythmb1[hiddenUnits];
extern const float rhythmW2[hiddenUnits * hiddenUnits];
extern const float rhythmb2[hiddenUnits];
extern const float rhythmW3[rhythmOutputs * hiddenUnits];
extern const float rhythmb3[rhythmOutputs];
}
