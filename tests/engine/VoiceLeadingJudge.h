#pragma once
/*  A voice-leading judge of finished arrangements, written apart from the
    arranger: it knows nothing of chords or voicing rules, only the notes.

    judgeChorale   the melody (part 16) as the soprano over violins II (alto),
                   violas (tenor) and cellos (bass), sliced at every change of
                   any of the four; counts per voice pair the parallel fifths
                   and octaves (the same perfect interval, both voices moving
                   the same way) and the crossings (the upper voice below the
                   lower) at every change
    judgeClashes   the time during which a pitched part sounds a semitone from
                   the sounding melody note, against the melody's own time
    arrangeLikeTheDriver
                   harmony, arrangement, the texture variant the default target
                   keeps, range folding and repeated notes, as a generation
                   runs them
    readTunes      melodies of the corpus format (data/melodies): one JSON
                   object per line with meter, tonic, mode, ppq and notes

    Shared by the engine's tests and the voice-leading benchmark.
*/
#include "engine/Arranger.h"
#include "engine/Catalogues.h"
#include "engine/Evaluation.h"
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/Harmony.h"
#include "engine/Melody.h"
#include "engine/RangeFolding.h"
#include "engine/RepeatedNotes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace voice_judge
{
//==============================================================================
// Melodies

struct Tune
{
    std::string id;
    int num = 4, den = 4, tonic = 0;
    bool minor = false;
    std::vector<std::array<int, 3>> notes; // pitch, start, duration at 480 ticks per quarter
};

namespace detail
{
inline int intAfter(const std::string& line, const std::string& key, std::size_t& pos)
{
    pos = line.find(key, pos);
    if (pos == std::string::npos)
        return 0;
    pos += key.size();
    return std::atoi(line.c_str() + pos);
}

inline std::vector<int> numbersFrom(const std::string& text)
{
    std::vector<int> values;
    const char* p = text.c_str();
    while (*p != '\0')
    {
        if ((*p >= '0' && *p <= '9') || *p == '-')
        {
            char* end = nullptr;
            values.push_back(static_cast<int>(std::strtol(p, &end, 10)));
            p = end;
        }
        else
            ++p;
    }
    return values;
}
}

/** The tunes of a corpus file, every `every`-th from `first`, at most `limit`
    of them, each cut to its first `maxBars` bars (notes starting in them). */
inline std::vector<Tune> readTunes(const std::string& path, int first, int every, int limit, int maxBars = 16)
{
    std::vector<Tune> tunes;
    std::ifstream in(path);
    std::string line;
    for (int index = 0; std::getline(in, line) && static_cast<int>(tunes.size()) < limit; ++index)
    {
        if (index < first || (index - first) % every != 0)
            continue;
        Tune t;
        const auto idAt = line.find("\"id\":\"");
        if (idAt != std::string::npos)
            t.id = line.substr(idAt + 6, line.find('"', idAt + 6) - idAt - 6);
        std::size_t pos = 0;
        t.num = detail::intAfter(line, "\"meter\":[", pos);
        t.den = std::atoi(line.c_str() + line.find(',', pos) + 1);
        pos = 0;
        t.tonic = detail::intAfter(line, "\"tonic\":", pos);
        t.minor = line.find("\"mode\":\"minor\"") != std::string::npos || line.find("\"mode\":\"dorian\"") != std::string::npos
                  || line.find("\"mode\":\"phrygian\"") != std::string::npos;
        const auto notesAt = line.find("\"notes\":");
        if (notesAt == std::string::npos || t.num < 1 || t.den < 1)
            continue;
        const auto values = detail::numbersFrom(line.substr(notesAt + 8));
        const int bar = engine::ticksPerBar(480, t.num, t.den);
        for (std::size_t i = 0; i + 2 < values.size(); i += 3)
            if (values[i + 1] < bar * maxBars)
                t.notes.push_back({ values[i], values[i + 1], values[i + 2] });
        if (t.notes.size() >= 8)
            tunes.push_back(std::move(t));
    }
    return tunes;
}

inline engine::Melody melodyOf(const Tune& tune)
{
    engine::Melody m;
    m.ppq = 480;
    m.timeNum = tune.num;
    m.timeDen = tune.den;
    m.beats = std::max(1, tune.num * 4 / tune.den);
    m.root = tune.tonic;
    m.scale = tune.minor ? 1 : 0;
    int end = 0;
    for (const auto& [pitch, start, duration] : tune.notes)
    {
        engine::Note n;
        n.part = engine::guidePart;
        n.pitch = pitch;
        n.start = start;
        n.duration = std::max(1, duration);
        n.velocity = 92;
        m.notes.push_back(n);
        end = std::max(end, start + n.duration);
    }
    const int bar = engine::ticksPerBar(m.ppq, m.timeNum, m.timeDen);
    m.bars = std::max(1, (end + bar - 1) / bar);
    return m;
}

//==============================================================================
// The arrangement as a generation makes it

struct Arrangement
{
    engine::Form form;
    std::vector<engine::Chord> chords;
    engine::Score score;
};

/** The default texture target's choice among full, thinned (parts 1, 2, 5, 6,
    7, 9, 10, 13, 14 lose list positions 1, 4, 7 ...) and reduced (parts 0, 3,
    4, 7, 8, 10, 12, 13, 14 emptied): thinned when it scores above full and at
    least as high as reduced, else reduced when above full, else full. */
inline engine::Score defaultTexture(const engine::Score& full, int style, const engine::Form& form, const engine::Melody& m)
{
    engine::Score thinned = full, reduced = full;
    for (int p : { 1, 2, 5, 6, 7, 9, 10, 13, 14 })
    {
        auto& list = thinned[static_cast<std::size_t>(p)];
        engine::NoteList kept;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (i % 3 != 1)
                kept.push_back(list[i]);
        list.swap(kept);
    }
    for (int p : { 0, 3, 4, 7, 8, 10, 12, 13, 14 })
        reduced[static_cast<std::size_t>(p)].clear();
    const auto total = [&](const engine::Score& s) {
        return engine::evaluateArrangement(s, style, form, m.ppq, m.timeNum, m.timeDen).total;
    };
    const double f = total(full), t = total(thinned), r = total(reduced);
    if (t > f && t >= r)
        return thinned;
    if (r > f)
        return reduced;
    return full;
}

inline Arrangement arrangeLikeTheDriver(const engine::Melody& melody, int style, int bars)
{
    Arrangement a;
    a.form = engine::scaleFormToBars(engine::formPresets()[5], bars);
    a.chords = engine::buildChordProgression(melody, style, melody.root, a.form);
    const engine::Score full = engine::arrangeScore(melody, a.chords, style, melody.root, a.form,
                                                    engine::defaultPercussionNoteMap(), {});
    a.score = defaultTexture(full, style, a.form, melody);
    engine::foldScoreIntoRanges(a.score, {});
    engine::removeRepeatedNotes(a.score);
    return a;
}

//==============================================================================
// The chorale's voice leading

/** Voice pairs, upper voice first: soprano (the melody), alto, tenor, bass. */
constexpr int numPairs = 6;
constexpr std::array<std::array<int, 2>, numPairs> pairs { { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 2 }, { 1, 3 }, { 2, 3 } } };
inline const char* pairName(int i)
{
    static const char* names[] = { "S-A", "S-T", "S-B", "A-T", "A-B", "T-B" };
    return names[i];
}

struct PairCounts
{
    int fifths = 0, octaves = 0, crossings = 0;
};

struct ChoraleFigures
{
    int changes = 0;
    std::array<PairCounts, numPairs> pair {};

    int fifths() const
    {
        int n = 0;
        for (const auto& p : pair)
            n += p.fifths;
        return n;
    }
    int octaves() const
    {
        int n = 0;
        for (const auto& p : pair)
            n += p.octaves;
        return n;
    }
    int crossings() const
    {
        int n = 0;
        for (const auto& p : pair)
            n += p.crossings;
        return n;
    }
    static double per100(int count, int changes) { return changes > 0 ? 100.0 * count / changes : 0.0; }

    void add(const ChoraleFigures& o)
    {
        changes += o.changes;
        for (int i = 0; i < numPairs; ++i)
        {
            pair[static_cast<std::size_t>(i)].fifths += o.pair[static_cast<std::size_t>(i)].fifths;
            pair[static_cast<std::size_t>(i)].octaves += o.pair[static_cast<std::size_t>(i)].octaves;
            pair[static_cast<std::size_t>(i)].crossings += o.pair[static_cast<std::size_t>(i)].crossings;
        }
    }
};

namespace detail
{
/** The notes of a part ordered by start, with the latest end up to each one. */
struct Voice
{
    engine::NoteList notes;
    std::vector<long long> latestEnd;

    explicit Voice(engine::NoteList list) : notes(std::move(list))
    {
        std::stable_sort(notes.begin(), notes.end(),
                         [](const engine::Note& a, const engine::Note& b) { return a.start < b.start; });
        long long latest = -1;
        for (const auto& n : notes)
        {
            latest = std::max(latest, static_cast<long long>(n.start) + n.duration);
            latestEnd.push_back(latest);
        }
    }

    /** The first note that can still sound at or after `tick`. */
    std::size_t firstEndingAfter(long long tick) const
    {
        return static_cast<std::size_t>(std::upper_bound(latestEnd.begin(), latestEnd.end(), tick) - latestEnd.begin());
    }

    /** The pitch sounding at `tick` (the latest-starting note), -1 for none. */
    int pitchAt(long long tick) const
    {
        int pitch = -1;
        for (std::size_t i = firstEndingAfter(tick); i < notes.size() && notes[i].start <= tick; ++i)
            if (static_cast<long long>(notes[i].start) + notes[i].duration > tick)
                pitch = notes[i].pitch;
        return pitch;
    }
};
}

/** Melody (16) as soprano over parts 12, 13 and 14, sliced at every note start
    and end; a change is a slice whose pitches differ from the slice before
    and in which at least two of the voices sound. */
inline ChoraleFigures judgeChorale(const engine::Score& score)
{
    static constexpr int parts[] = { engine::guidePart, 12, 13, 14 };
    std::vector<detail::Voice> voices;
    std::vector<long long> ticks;
    for (int p : parts)
    {
        voices.emplace_back(score[static_cast<std::size_t>(p)]);
        for (const auto& n : voices.back().notes)
        {
            ticks.push_back(n.start);
            ticks.push_back(static_cast<long long>(n.start) + n.duration);
        }
    }
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());

    ChoraleFigures f;
    std::array<int, 4> before { -1, -1, -1, -1 };
    bool first = true;
    for (long long t : ticks)
    {
        std::array<int, 4> now {};
        for (std::size_t v = 0; v < 4; ++v)
            now[v] = voices[v].pitchAt(t);
        if (now == before)
            continue;
        const auto sounding = std::count_if(now.begin(), now.end(), [](int p) { return p >= 0; });
        if (! first && sounding >= 2)
        {
            ++f.changes;
            for (int i = 0; i < numPairs; ++i)
            {
                const auto u = static_cast<std::size_t>(pairs[static_cast<std::size_t>(i)][0]);
                const auto l = static_cast<std::size_t>(pairs[static_cast<std::size_t>(i)][1]);
                auto& counts = f.pair[static_cast<std::size_t>(i)];
                if (now[u] < 0 || now[l] < 0)
                    continue;
                if (now[u] < now[l])
                    ++counts.crossings;
                if (before[u] < 0 || before[l] < 0)
                    continue;
                const int du = now[u] - before[u], dl = now[l] - before[l];
                if (du == 0 || dl == 0 || (du > 0) != (dl > 0))
                    continue;
                const int was = std::abs(before[u] - before[l]) % 12, is = std::abs(now[u] - now[l]) % 12;
                if (was == is && is == 7)
                    ++counts.fifths;
                if (was == is && is == 0)
                    ++counts.octaves;
            }
        }
        first = false;
        before = now;
    }
    return f;
}

//==============================================================================
// Notes a semitone from the melody

struct ClashFigures
{
    long long melodyTime = 0;
    long long semitoneTime = 0;                               ///< any part a semitone from the melody
    std::array<long long, engine::numPitchedParts> byPart {}; ///< each part's own time

    double percent() const
    {
        return melodyTime > 0 ? 100.0 * static_cast<double>(semitoneTime) / static_cast<double>(melodyTime) : 0.0;
    }

    void add(const ClashFigures& o)
    {
        melodyTime += o.melodyTime;
        semitoneTime += o.semitoneTime;
        for (std::size_t p = 0; p < byPart.size(); ++p)
            byPart[p] += o.byPart[p];
    }
};

/** For every melody note, the time in which some pitched part other than the
    guide sounds a semitone from it. */
inline ClashFigures judgeClashes(const engine::Score& score)
{
    ClashFigures f;
    std::vector<detail::Voice> parts;
    for (int p = 0; p < engine::numPitchedParts; ++p)
        parts.emplace_back(p == engine::guidePart ? engine::NoteList {} : score[static_cast<std::size_t>(p)]);
    for (const auto& g : score[engine::guidePart])
    {
        if (g.pitch < 0 || g.duration < 1)
            continue;
        const long long gs = g.start, ge = gs + g.duration;
        f.melodyTime += ge - gs;
        std::vector<std::pair<long long, long long>> spans;
        for (std::size_t p = 0; p < parts.size(); ++p)
        {
            const auto& v = parts[p];
            for (std::size_t i = v.firstEndingAfter(gs); i < v.notes.size() && v.notes[i].start < ge; ++i)
            {
                const auto& n = v.notes[i];
                const long long s = std::max<long long>(gs, n.start),
                                e = std::min(ge, static_cast<long long>(n.start) + n.duration);
                if (e > s && std::abs(n.pitch - g.pitch) == 1)
                {
                    spans.emplace_back(s, e);
                    f.byPart[p] += e - s;
                }
            }
        }
        std::sort(spans.begin(), spans.end());
        long long reach = gs;
        for (const auto& [s, e] : spans)
        {
            const long long from = std::max(s, reach);
            if (e > from)
            {
                f.semitoneTime += e - from;
                reach = e;
            }
        }
    }
    return f;
}

//==============================================================================
// The melodies of the judge

inline std::string corpusPath() { return std::string(TESSARAN_SOURCE_DIR) + "/data/melodies/oneills-melodies.jsonl"; }
inline std::string choralePath() { return std::string(TESSARAN_TEST_DATA) + "/engine/chorale_melodies.jsonl"; }
}
