#pragma once
/*  LearnedStyleModel: interval and rhythm statistics learned from the user's
    own melodies, blended into base-melody generation by MelodyNetworks.

    One model per process (instance()), shared by every processor instance:
    captured and imported melodies are counted into it (learn), the samplers
    read probabilities from it, the project stores it as one line of text
    (toText / fromText, the project attribute "adaptive"), and "olvidar tu
    estilo" empties it (forget).

        intervalCounts       12 x 15: pitch class of the earlier note x
                             interval -7..+7 to the next one
        durationTransitions  5 x 5: duration class of the earlier note x
                             class of the onset gap to the next one
        pitchClassTotals     row sums of intervalCounts

    Thread contract: every member function takes the model's own mutex for its
    whole duration and calls nothing outside the model while holding it, so it
    may be called from any thread. The mutex is not re-entrant. Other instances
    than the process-wide one exist only for tests.
*/
#include "engine/MusicRecords.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace engine
{
class LearnedStyleModel
{
public:
    static constexpr int numPitchClasses = 12;
    static constexpr int numIntervals = 15; ///< -7..+7 semitones
    static constexpr int numDurationClasses = 5;

    /** The tables of the model, for reading a consistent copy. */
    struct Tables
    {
        bool enabled = true;
        std::int64_t noteCount = 0;
        std::array<std::array<double, numIntervals>, numPitchClasses> intervalCounts {};
        std::array<std::array<double, numDurationClasses>, numDurationClasses> durationTransitions {};
        std::array<double, numPitchClasses> pitchClassTotals {};
    };

    LearnedStyleModel() = default;
    LearnedStyleModel(const LearnedStyleModel&) = delete;
    LearnedStyleModel& operator=(const LearnedStyleModel&) = delete;

    /** The process-wide model. */
    static LearnedStyleModel& instance();

    //==============================================================================
    // Learning and forgetting

    /** Counts the consecutive note pairs of a melody (one note per onset, as the
        callers reduce it). Ignores `enabled`; fewer than 3 notes teach nothing;
        a pair with an onset gap of 0 or less or an interval beyond 7 semitones
        is skipped whole. */
    void learn(const NoteList& notes, int ppq);

    /** Empties the counts and tables; `enabled` stays as it is. */
    void clear();

    /** The same as clear(): the user's "olvidar tu estilo". */
    void forget();

    //==============================================================================
    // Reading

    bool isEnabled() const;
    void setEnabled(bool shouldBeEnabled);

    /** Number of note pairs learned. */
    std::int64_t noteCount() const;

    /** Blend weight 0..0.6: min(noteCount / 600, 0.6), 0 when disabled or empty. */
    double weight() const;

    /** Learned likelihood 0..1 of an interval after a pitch (its pitch class
        row); 0 when disabled, empty, or the row holds fewer than 4 pairs.
        Intervals beyond +-7 read the outermost cells. */
    double intervalProbability(int previousPitch, int interval) const;

    /** Learned likelihood 0..1 that a note of one duration is followed by an
        onset gap of another; 0 when disabled, empty or the row holds fewer
        than 4 pairs. */
    double durationProbability(int previousDuration, int nextDuration, int ppq) const;

    Tables tables() const;

    /** Puts back counts read earlier with tables() (an undo step); `enabled` stays as it is. */
    void restoreCounts(const Tables& counts);

    //==============================================================================
    // Text form: "A1 <enabled> <noteCount>" then the 180 interval counts and the
    // 25 duration transitions, row by row, each with 3 decimals.

    std::string toText() const;

    /** Replaces the contents from a text form. A text that does not start with
        the tag "A1" changes nothing. A text that starts with it but is cut, holds
        something that is not a number, or a number that is not finite, leaves
        an empty model (`enabled` unchanged). Values read are brought into
        range: counts below 0 become 0, counts above maxCount become maxCount. */
    void fromText(const std::string& text);

    /** The largest count (and noteCount) that a text form can set. */
    static constexpr double maxCount = 1.0e12;

    /** Duration class of the learned statistics: with t = max(1, d) x 480 /
        max(1, ppq), 0 for t <= 120, 1 for <= 240, 2 for <= 480, 3 for <= 960,
        else 4. */
    static int durationClass(int duration, int ppq) noexcept;

private:
    void clearLocked() noexcept;

    mutable std::mutex lock;
    Tables data;
};
}
