/*
 * Counts how one melody note leads to the next and turns those counts into probabilities. Learning
 * fills an interval table and a rhythm table, and the readers scale a cell by its row total. The
 * text form stores both tables but not the row totals, which are rebuilt on loading. All access to
 * the tables goes through one mutex, so a public method must not call another public one while
 * holding it; the shared clearing step therefore lives in a private method that does not lock.
 */
#include "engine/LearnedStyleModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace engine
{
namespace
{
bool isBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> splitOnBlanks(const std::string& text)
{
    // The tokens are views into the caller's text and stay valid only as long as it does.
    std::vector<std::string_view> tokens;
    const std::string_view all(text);
    size_t i = 0;
    while (i < all.size())
    {
        while (i < all.size() && isBlank(all[i]))
            ++i;
        const size_t begin = i;
        while (i < all.size() && ! isBlank(all[i]))
            ++i;
        if (i > begin)
            tokens.push_back(all.substr(begin, i - begin));
    }
    return tokens;
}

// std::from_chars rejects a leading plus sign, so one is stripped here. A lone "+" is left alone
// and fails to parse.
std::string_view withoutPlus(std::string_view token) noexcept
{
    if (token.size() > 1 && token.front() == '+')
        token.remove_prefix(1);
    return token;
}

bool readInteger(std::string_view token, std::int64_t& out) noexcept
{
    token = withoutPlus(token);
    const auto result = std::from_chars(token.data(), token.data() + token.size(), out);
    // The whole token has to be consumed, so "12x" fails, as does a number too large for 64 bits.
    return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

/** A finite number, brought into 0..maxCount. */
bool readCount(std::string_view token, double& out) noexcept
{
    token = withoutPlus(token);
    double value = 0.0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    if (result.ec != std::errc() || result.ptr != token.data() + token.size() || ! std::isfinite(value))
        return false;
    out = std::clamp(value, 0.0, LearnedStyleModel::maxCount);
    return true;
}

// std::to_chars ignores the locale, so the decimal separator is a point everywhere. A value too
// long for the buffer is written as zero, which keeps the number of tokens constant for the
// reader.
void appendFixed3(std::string& out, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 3);
    out.push_back(' ');
    if (result.ec == std::errc())
        out.append(buffer, result.ptr);
    else
        out.append("0.000");
}

// Also right for negative pitches: -1 gives 11.
int pitchClass(std::int64_t pitch) noexcept { return static_cast<int>(((pitch % 12) + 12) % 12); }
}

LearnedStyleModel& LearnedStyleModel::instance()
{
    // A function-local static is built once, on first use, even when several threads arrive
    // together.
    static LearnedStyleModel model;
    return model;
}

int LearnedStyleModel::durationClass(int duration, int ppq) noexcept
{
    const double t = static_cast<double>(std::max(1, duration)) * 480.0 / static_cast<double>(std::max(1, ppq));
    if (t <= 120.0)
        return 0;
    if (t <= 240.0)
        return 1;
    if (t <= 480.0)
        return 2;
    if (t <= 960.0)
        return 3;
    return 4;
}

//==============================================================================
void LearnedStyleModel::learn(const NoteList& notes, int ppq)
{
    std::lock_guard<std::mutex> guard(lock);
    if (notes.size() < 3)
        return;

    // Pairs are taken in list order without sorting, so a list out of start order loses the pairs
    // that run backwards.
    for (size_t i = 0; i + 1 < notes.size(); ++i)
    {
        const Note& a = notes[i];
        const Note& b = notes[i + 1];
        const std::int64_t gap = static_cast<std::int64_t>(b.start) - a.start;
        if (gap <= 0)
            continue;
        const std::int64_t interval = static_cast<std::int64_t>(b.pitch) - a.pitch;
        if (interval < -7 || interval > 7)
            continue;

        const int c = pitchClass(a.pitch);
        // Adding 7 shifts the interval from -7..7 to column 0..14.
        data.intervalCounts[(size_t) c][(size_t) (interval + 7)] += 1.0;
        data.pitchClassTotals[(size_t) c] += 1.0;
        // The 64-bit gap may exceed int; capping it is harmless because such a gap is far beyond
        // the last class limit at ordinary resolutions.
        const int gapTicks = static_cast<int>(std::min<std::int64_t>(gap, std::numeric_limits<int>::max()));
        // The second index comes from the onset gap, not from the next note's duration, so a rest
        // between the notes counts as part of the rhythm.
        data.durationTransitions[(size_t) durationClass(a.duration, ppq)][(size_t) durationClass(gapTicks, ppq)] += 1.0;
        ++data.noteCount;
    }
}

// The caller must already hold the mutex. Replacing the whole struct would reset the switch to its
// default, hence the saved copy.
void LearnedStyleModel::clearLocked() noexcept
{
    const bool wasEnabled = data.enabled;
    data = Tables {};
    data.enabled = wasEnabled;
}

void LearnedStyleModel::clear()
{
    std::lock_guard<std::mutex> guard(lock);
    clearLocked();
}

void LearnedStyleModel::forget() { clear(); }

//==============================================================================
bool LearnedStyleModel::isEnabled() const
{
    std::lock_guard<std::mutex> guard(lock);
    return data.enabled;
}

void LearnedStyleModel::setEnabled(bool shouldBeEnabled)
{
    std::lock_guard<std::mutex> guard(lock);
    data.enabled = shouldBeEnabled;
}

std::int64_t LearnedStyleModel::noteCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return data.noteCount;
}

double LearnedStyleModel::weight() const
{
    std::lock_guard<std::mutex> guard(lock);
    if (! data.enabled || data.noteCount <= 0)
        return 0.0;
    // Grows linearly, 150 pairs giving 0.25, and stops growing at 360 pairs.
    return std::min(static_cast<double>(data.noteCount) / 600.0, 0.6);
}

double LearnedStyleModel::intervalProbability(int previousPitch, int interval) const
{
    std::lock_guard<std::mutex> guard(lock);
    const int c = pitchClass(previousPitch);
    const double total = data.pitchClassTotals[(size_t) c];
    if (! data.enabled || data.noteCount <= 0 || total < 4.0)
        return 0.0;
    const int k = std::clamp(interval, -7, 7) + 7;
    // An interval seen in 3 of 20 pairs gives 0.6; a quarter of the row or more already gives 1.
    return std::min(4.0 * data.intervalCounts[(size_t) c][(size_t) k] / total, 1.0);
}

double LearnedStyleModel::durationProbability(int previousDuration, int nextDuration, int ppq) const
{
    std::lock_guard<std::mutex> guard(lock);
    if (! data.enabled || data.noteCount < 1)
        return 0.0;
    const auto& row = data.durationTransitions[(size_t) durationClass(previousDuration, ppq)];
    double total = 0.0;
    for (double v : row)
        total += v;
    if (total < 4.0)
        return 0.0;
    // Here a third of the row is enough for 1: 2 of 10 pairs give 0.6.
    return std::min(3.0 * row[(size_t) durationClass(nextDuration, ppq)] / total, 1.0);
}

LearnedStyleModel::Tables LearnedStyleModel::tables() const
{
    std::lock_guard<std::mutex> guard(lock);
    return data;
}

void LearnedStyleModel::restoreCounts(const Tables& counts)
{
    std::lock_guard<std::mutex> guard(lock);
    const bool wasEnabled = data.enabled;
    // The row totals are taken over as given, not recomputed, so they must agree with the interval
    // counts passed in.
    data = counts;
    data.enabled = wasEnabled;
}

//==============================================================================
std::string LearnedStyleModel::toText() const
{
    std::lock_guard<std::mutex> guard(lock);
    std::string out = "A1 ";
    out += data.enabled ? "1" : "0";
    out += ' ';
    out += std::to_string(data.noteCount);
    // 205 is the 180 interval counts plus the 25 duration transitions.
    out.reserve(out.size() + 205 * 8);
    // The order of these two loops is the format: the reader assigns numbers to cells purely by
    // position.
    for (const auto& row : data.intervalCounts)
        for (double v : row)
            appendFixed3(out, v);
    for (const auto& row : data.durationTransitions)
        for (double v : row)
            appendFixed3(out, v);
    return out;
}

void LearnedStyleModel::fromText(const std::string& text)
{
    const auto tokens = splitOnBlanks(text);
    std::lock_guard<std::mutex> guard(lock);
    if (tokens.empty() || tokens[0] != "A1")
        return;

    Tables read;
    std::int64_t flag = 0, count = 0;
    // 3 + 180 + 25 = 208 tokens. Further tokens are ignored.
    constexpr size_t needed = 3 + numPitchClasses * numIntervals + numDurationClasses * numDurationClasses;
    // The size test comes first so that the short circuit protects the token accesses after it,
    // here and in the loops below, where a failure also stops the index from advancing.
    bool ok = tokens.size() >= needed && readInteger(tokens[1], flag) && readInteger(tokens[2], count);
    size_t next = 3;
    for (auto& row : read.intervalCounts)
        for (double& v : row)
            ok = ok && readCount(tokens[next++], v);
    for (auto& row : read.durationTransitions)
        for (double& v : row)
            ok = ok && readCount(tokens[next++], v);

    // Parsing went into a separate struct, so no half-read table ever reaches the model.
    if (! ok)
    {
        clearLocked();
        return;
    }

    read.enabled = flag != 0;
    read.noteCount = std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(maxCount));
    // Rebuilt from the clamped counts, so the totals match the rows that the probabilities are
    // divided by.
    for (size_t c = 0; c < (size_t) numPitchClasses; ++c)
    {
        double sum = 0.0;
        for (double v : read.intervalCounts[c])
            sum += v;
        read.pitchClassTotals[c] = sum;
    }
    data = read;
}
}
