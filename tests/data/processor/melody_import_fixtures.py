#!/usr/bin/python3
"""Writes the MIDI files of the melody-import tests with mido, a MIDI writer
independent of the program. Usage: melody_import_fixtures.py <output folder>

Every file is described where it is written; the test states what the
program must read from each.
"""
import os
import sys

import mido


def note(track, delta, pitch, velocity, channel=0):
    track.append(mido.Message('note_on', note=pitch, velocity=velocity, channel=channel, time=delta))


def off(track, delta, pitch, channel=0, zero_velocity=False):
    if zero_velocity:
        track.append(mido.Message('note_on', note=pitch, velocity=0, channel=channel, time=delta))
    else:
        track.append(mido.Message('note_off', note=pitch, velocity=64, channel=channel, time=delta))


def tempo_chord_type0(path):
    """Type 0, 480 per quarter. 120 bpm, then 60 bpm from tick 1440.
    Note-offs are note-ons with velocity 0. A three-note chord at tick 960."""
    f = mido.MidiFile(type=0, ticks_per_beat=480)
    t = mido.MidiTrack()
    f.tracks.append(t)
    t.append(mido.MetaMessage('track_name', name='Solo', time=0))
    t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    note(t, 0, 60, 90)
    off(t, 480, 60, zero_velocity=True)
    note(t, 0, 62, 80)
    off(t, 480, 62, zero_velocity=True)
    note(t, 0, 64, 70)
    note(t, 0, 72, 72)
    note(t, 0, 67, 71)
    off(t, 480, 64, zero_velocity=True)
    off(t, 0, 72, zero_velocity=True)
    off(t, 0, 67, zero_velocity=True)
    t.append(mido.MetaMessage('set_tempo', tempo=1000000, time=0))
    note(t, 0, 65, 60)
    off(t, 480, 65)
    note(t, 0, 67, 61)
    off(t, 480, 67)
    note(t, 0, 69, 62)
    off(t, 480, 69)
    t.append(mido.MetaMessage('end_of_track', time=0))
    f.save(path)


def three_tracks_type1(path):
    """Type 1, 96 per quarter. Track 0 is the conductor (name, metre, tempo
    120 bpm, 60 bpm from tick 384, no notes). Track 1 "Melodia": 12 quarter
    notes of a G major line. Track 2 "Acordes": four three-note chords, 12
    notes. Track 3 "Bateria": 5 drum notes on channel 10."""
    f = mido.MidiFile(type=1, ticks_per_beat=96)

    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage('track_name', name='Director', time=0))
    conductor.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
    conductor.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    conductor.append(mido.MetaMessage('set_tempo', tempo=1000000, time=384))
    conductor.append(mido.MetaMessage('end_of_track', time=0))

    melody = mido.MidiTrack()
    melody.append(mido.MetaMessage('track_name', name='Melodia', time=0))
    melody.append(mido.Message('program_change', program=73, channel=0, time=0))
    for i, (pitch, velocity) in enumerate(zip([67, 69, 71, 72, 74, 72, 71, 69, 67, 66, 67, 67],
                                              [100, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 101])):
        note(melody, 0, pitch, velocity)
        off(melody, 96, pitch)
    melody.append(mido.MetaMessage('end_of_track', time=0))

    chords = mido.MidiTrack()
    chords.append(mido.MetaMessage('track_name', name='Acordes', time=0))
    for chord in ([55, 59, 62], [48, 52, 55], [50, 54, 57], [55, 59, 62]):
        for pitch in chord:
            note(chords, 0, pitch, 70, channel=1)
        off(chords, 384, chord[0], channel=1)
        for pitch in chord[1:]:
            off(chords, 0, pitch, channel=1)
    chords.append(mido.MetaMessage('end_of_track', time=0))

    drums = mido.MidiTrack()
    drums.append(mido.MetaMessage('track_name', name='Bateria', time=0))
    for pitch in (36, 38, 42, 36, 49):
        note(drums, 0, pitch, 110, channel=9)
        off(drums, 96, pitch, channel=9)
    drums.append(mido.MetaMessage('end_of_track', time=0))

    f.tracks.extend([conductor, melody, chords, drums])
    f.save(path)


def long_melody(path):
    """Type 0, 480 per quarter, 120 bpm: ten notes a half note apart and a
    last one at tick 9220, so the melody ends at tick 9700."""
    f = mido.MidiFile(type=0, ticks_per_beat=480)
    t = mido.MidiTrack()
    f.tracks.append(t)
    t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    pitches = [60, 62, 64, 65, 67, 65, 64, 62, 60, 62]
    for i, pitch in enumerate(pitches):
        note(t, 0 if i == 0 else 480, pitch, 90)
        off(t, 480, pitch)
    note(t, 9220 - 9120, 60, 90)
    off(t, 480, 60)
    f.save(path)


def no_notes(path):
    """Type 0 with a name, a tempo, a controller, a note-off and a note-on of
    velocity 0, but no sounding note."""
    f = mido.MidiFile(type=0, ticks_per_beat=480)
    t = mido.MidiTrack()
    f.tracks.append(t)
    t.append(mido.MetaMessage('track_name', name='Vacio', time=0))
    t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    t.append(mido.Message('control_change', control=7, value=100, time=0))
    off(t, 480, 60)
    off(t, 480, 62, zero_velocity=True)
    f.save(path)


def huge_tempo(path):
    """Type 0, 1 tick per quarter, the slowest tempo a file can hold
    (16.78 s per quarter): a note at tick 0 and one at the largest delta time
    a file can hold (0x0FFFFFFF), about 4.5e9 seconds in."""
    f = mido.MidiFile(type=0, ticks_per_beat=1)
    t = mido.MidiTrack()
    f.tracks.append(t)
    t.append(mido.MetaMessage('set_tempo', tempo=0xFFFFFF, time=0))
    note(t, 0, 60, 90)
    off(t, 1, 60)
    note(t, 0x0FFFFFFF, 62, 90)
    off(t, 1, 62)
    f.save(path)


def folk_waltz_3_4(path):
    """Type 1, 480 per quarter, 120 bpm. The conductor gives 3/4 at tick 0.
    Track 1 "Vals": an eight-bar folk tune in D major, 24 quarter notes."""
    f = mido.MidiFile(type=1, ticks_per_beat=480)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage('time_signature', numerator=3, denominator=4, time=0))
    conductor.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    f.tracks.append(conductor)
    tune = mido.MidiTrack()
    tune.append(mido.MetaMessage('track_name', name='Vals', time=0))
    for pitch in [62, 66, 69, 69, 71, 69, 67, 66, 64, 62, 64, 66,
                  69, 66, 62, 64, 66, 64, 62, 61, 64, 62, 62, 62]:
        note(tune, 0, pitch, 90)
        off(tune, 480, pitch)
    f.tracks.append(tune)
    f.save(path)


def jig_6_8(path):
    """Type 0, 480 per quarter, 120 bpm, 6/8 at tick 0: a four-bar jig in G
    major, 24 eighth notes (240 ticks)."""
    f = mido.MidiFile(type=0, ticks_per_beat=480)
    t = mido.MidiTrack()
    f.tracks.append(t)
    t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    t.append(mido.MetaMessage('time_signature', numerator=6, denominator=8, time=0))
    for pitch in [67, 71, 74, 71, 67, 71, 72, 76, 72, 71, 74, 71,
                  67, 71, 74, 79, 78, 76, 74, 72, 71, 69, 67, 67]:
        note(t, 0, pitch, 90)
        off(t, 240, pitch)
    f.save(path)


def late_signature(path):
    """Type 0, 480 per quarter, 120 bpm: eight quarter notes in 4/4 (no time
    signature at tick 0), then 3/4 from tick 1920 on."""
    f = mido.MidiFile(type=0, ticks_per_beat=480)
    t = mido.MidiTrack()
    f.tracks.append(t)
    for i, pitch in enumerate([60, 62, 64, 65, 67, 65, 64, 62]):
        if i == 4:
            t.append(mido.MetaMessage('time_signature', numerator=3, denominator=4, time=0))
        note(t, 0, pitch, 90)
        off(t, 480, pitch)
    f.save(path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    tempo_chord_type0(os.path.join(out, 'tempo_chord_type0.mid'))
    three_tracks_type1(os.path.join(out, 'three_tracks_type1.mid'))
    long_melody(os.path.join(out, 'long_melody.mid'))
    no_notes(os.path.join(out, 'no_notes.mid'))
    huge_tempo(os.path.join(out, 'huge_tempo.mid'))
    folk_waltz_3_4(os.path.join(out, 'folk_waltz_3_4.mid'))
    jig_6_8(os.path.join(out, 'jig_6_8.mid'))
    late_signature(os.path.join(out, 'late_signature.mid'))


if __name__ == '__main__':
    main()
