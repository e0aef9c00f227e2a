/*
 * Turns SFZ text into the presets and zones of a bank, and decodes sample files when a preset is
 * asked for. Parsing is a chain: parseSfzFile has the text preprocessed, tokenizeSfz folds the
 * headers into one opcode table per region, and regionToZone makes a region of each table without
 * opening audio. loadSfzBank hands the regions to SfzBank, one list per preset. There loadPreset,
 * under a mutex, completes the zones with decoded frames and publishes the list through an atomic
 * pointer, which getZones reads without the lock. Lists and decoded samples are kept once stored,
 * because published zones point into them.
 */
#include "sampler/SfzBank.h"

#include "platform/NumberText.h"

#include "sampler/BankFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace sandrel
{
namespace
{
//==============================================================================
// Preprocessing

/** Cuts every block comment out in one pass (an unclosed one runs to the end). As when each
    comment is cut and the text searched again, a "/" just before a cut comment and a "*" just
    after it open the next one. */
juce::String removeBlockComments(const juce::String& input)
{
    const std::string text = input.toStdString(); // UTF-8: '/' and '*' are never part of a longer sequence
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (;;)
    {
        size_t closeFrom;
        if (! out.empty() && out.back() == '/' && pos < text.size() && text[pos] == '*')
        {
            out.pop_back(); // opened across the place of the comment just cut
            closeFrom = pos + 1;
        }
        else
        {
            const size_t open = text.find("/*", pos);
            if (open == std::string::npos)
            {
                out.append(text, pos, std::string::npos);
                break;
            }
            out.append(text, pos, open - pos);
            closeFrom = open + 2;
        }
        const size_t close = text.find("*/", closeFrom);
        if (close == std::string::npos)
            break;
        pos = close + 2;
    }
    return juce::String::fromUTF8(out.data(), (int) out.size());
}

/** Define names in descending order of a case-insensitive sort, so "$VOL" goes before "$V". */
std::vector<juce::String> defineNamesForReplacement(const std::map<juce::String, juce::String>& defines)
{
    // An empty name (a bare "#define" line makes one) is left out: replaceDefine would find it at
    // every position and never move forward.
    std::vector<juce::String> names;
    for (const auto& d : defines)
        if (d.first.isNotEmpty())
            names.push_back(d.first);
    std::stable_sort(names.begin(), names.end(),
                     [](const juce::String& a, const juce::String& b) { return a.compareIgnoreCase(b) > 0; });
    return names;
}

std::u32string toU32(const juce::String& s);

/** `line` with every `name` replaced by `value`, as String::replace does, but cut at `limit`
    characters while it is built: a define used many times on one line could otherwise make a
    line too long for memory (or time). */
juce::String replaceDefine(const juce::String& line, const juce::String& name, const juce::String& value, size_t limit)
{
    if (! line.contains(name))
        return line;
    // Works on one element per character, so `limit` counts characters and not UTF-8 bytes.
    const auto text = toU32(line), from = toU32(name), to = toU32(value);
    std::u32string out;
    size_t pos = 0;
    while (out.size() < limit)
    {
        const auto at = text.find(from, pos);
        if (at == std::u32string::npos)
        {
            out.append(text, pos, std::u32string::npos);
            break;
        }
        out.append(text, pos, at - pos);
        out.append(to);
        // Continues behind the match, so a value that contains its own name is not expanded again:
        // "$A" defined as "$A$A" turns "$A" into "$A$A" and stops.
        pos = at + from.size();
    }
    // The loop tests the size before each step, so the last text piece and value can overshoot the
    // limit.
    if (out.size() > limit)
        out.resize(limit);
    return juce::String(juce::CharPointer_UTF32(reinterpret_cast<const juce::juce_wchar*>(out.c_str())));
}

struct PreprocessState
{
    // The caller's own map, shared by all nested includes: a define made in an included file also
    // holds in the including file after the #include line.
    std::map<juce::String, juce::String>& defines;
    std::vector<juce::String> includeStack; // full paths of the files being expanded
    std::string output;                     // UTF-8
    // Counted in characters because maxPreprocessedChars is, while `output` grows in bytes.
    int outputChars = 0;
    std::vector<juce::String> replacementOrder;
};

// Adds as much of the text as the character limit still allows and drops the rest without a sign
// to the caller. The limit spans the main file and its includes together.
void appendLimited(const juce::String& text, PreprocessState& state)
{
    const int room = SfzLimits::maxPreprocessedChars - state.outputChars;
    if (room <= 0)
        return;
    const int n = text.length();
    const auto piece = n <= room ? text : text.substring(0, room);
    state.output += piece.toStdString();
    state.outputChars += std::min(n, room);
}

// Expands one file into state.output, line by line, and calls itself for each #include, so
// included text lands exactly where its directive stood. A file that cannot be used adds nothing
// and the expansion goes on.
void preprocess(const juce::File& file, PreprocessState& state, int depth)
{
    // The main file has depth 0, so maxIncludeDepth levels of includes below it are still read.
    if (depth >= SfzLimits::maxIncludeDepth + 1)
        return;
    const auto fullPath = file.getFullPathName();
    if (std::find(state.includeStack.begin(), state.includeStack.end(), fullPath) != state.includeStack.end())
        return; // an include cycle
    // A UTF-8 character takes at most four bytes, so a file above four times the character limit
    // could not fit anyway and is not loaded.
    if (! isReadableRegularFile(file) || file.getSize() > SfzLimits::maxPreprocessedChars * 4LL)
        return;

    // Holds just the chain of files now open, popped at the end. A file may therefore be included
    // twice in a row, but not from within itself. The early returns stand before this push to keep
    // push and pop paired.
    state.includeStack.push_back(fullPath);
    const auto text = removeBlockComments(file.loadFileAsString());
    juce::StringArray lines;
    lines.addLines(text);

    for (auto line : lines)
    {
        if (state.outputChars >= SfzLimits::maxPreprocessedChars)
            break;
        const int comment = line.indexOf("//");
        if (comment >= 0)
            line = line.substring(0, comment);
        const auto t = line.trim();
        if (t.startsWith("#define"))
        {
            // "#define $VOL 12" gives rest "$VOL 12", name "$VOL" and value "12". The value is
            // stored as written; names inside it are replaced when it is used.
            const auto rest = t.substring(7).trim();
            const int space = rest.indexOfChar(' ');
            const auto name = (space < 0 ? rest : rest.substring(0, space)).trim();
            const auto value = space < 0 ? juce::String() : rest.substring(space + 1).trim();
            state.defines[name] = value;
            // Rebuilt at once so the define acts from the next line on; the lines above it are
            // already written out.
            state.replacementOrder = defineNamesForReplacement(state.defines);
            continue;
        }
        if (t.startsWith("#include"))
        {
            const int first = t.indexOfChar('"'), last = t.lastIndexOfChar('"');
            if (first >= 0 && last > first)
            {
                const auto path = t.substring(first + 1, last).replaceCharacter('\\', '/');
                // The path counts from the folder of the including file, not from that of the main
                // file. Defines are not applied to it, as directives leave the loop before the
                // replacement.
                preprocess(file.getParentDirectory().getChildFile(path), state, depth + 1);
                appendLimited("\n", state);
            }
            continue;
        }
        // One pass in the sorted order: a name brought in by a value is replaced only if its turn
        // is still to come. "$VOL" defined as "$A" ends as the value of $A, but "$A" defined as
        // "$VOL" stays "$VOL".
        for (const auto& name : state.replacementOrder)
            line = replaceDefine(line, name, state.defines[name], (size_t) SfzLimits::maxPreprocessedChars);
        // The line break must be kept, since tokenizeSfz ends an opcode's value at the end of its
        // line.
        appendLimited(line + "\n", state);
    }
    state.includeStack.pop_back();
}

//==============================================================================
// Tokenizing

bool isNameChar(juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isSpace(juce::juce_wchar c) noexcept { return juce::CharacterFunctions::isWhitespace(c); }

/** Length of the opcode name starting at i when an opcode starts there, else 0. */
size_t opcodeStartAt(const std::u32string& line, size_t i) noexcept
{
    // For "lokey=36" at 0 this gives 5. The "=" must follow the name directly, which is how a word
    // inside a file name is told from an opcode.
    size_t j = i;
    while (j < line.size() && isNameChar((juce::juce_wchar) line[j]))
        ++j;
    return (j > i && j < line.size() && line[j] == U'=') ? j - i : 0;
}

juce::String slice(const std::u32string& line, size_t from, size_t to)
{
    // The copy gives c_str() a terminator at `to`; the character pointer reads until a zero.
    std::u32string part = line.substr(from, to - from);
    return juce::String(juce::CharPointer_UTF32(reinterpret_cast<const juce::juce_wchar*>(part.c_str())));
}

std::u32string toU32(const juce::String& s)
{
    std::u32string out;
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        out.push_back((char32_t) p.getAndAdvance());
    return out;
}

/** Notes, shifts and octaves are computed in 64 bits and kept within this many semitones
    of 0, far outside the playable 0..127 yet far from any overflow. */
constexpr std::int64_t noteArithmeticLimit = 1000000;

// Apply it to each result before it narrows to int. Two bounded values add up to 2000000 at most,
// so the sum before the bound cannot overflow either.
std::int64_t boundedNote(std::int64_t value) noexcept
{
    return std::clamp<std::int64_t>(value, -noteArithmeticLimit, noteArithmeticLimit);
}

/** A whole number of a text, limited to -limit..limit before it is used. */
std::int64_t boundedInteger(const juce::String& text, std::int64_t limit) noexcept
{
    return platform::leadingInteger(text.toStdString(), -limit, limit);
}

// Semitones that the <control> opcodes add to written notes: octave_offset=-1 with note_offset=2
// gives -12 + 2 = -10. An absent opcode counts as 0.
int readNoteShift(const SfzOpcodes& control)
{
    auto number = [&control](const char* name) -> std::int64_t {
        auto it = control.find(name);
        return it == control.end() ? 0 : boundedInteger(it->second, noteArithmeticLimit);
    };
    return (int) boundedNote(number("octave_offset") * 12 + number("note_offset"));
}

//==============================================================================
// Opcode values

const juce::String* find(const SfzOpcodes& o, const char* name)
{
    // The pointer leads into the table and holds only while that entry stays in it.
    auto it = o.find(name);
    return it == o.end() ? nullptr : &it->second;
}

// The fallback stands for an absent opcode only; one that is present goes through the number
// reader whatever its text is.
double number(const SfzOpcodes& o, const char* name, double fallback)
{
    const auto* v = find(o, name);
    // The exponent bounded first: the framework's reader counts it in an int.
    return v == nullptr ? fallback : juce::String(platform::boundedExponent(v->toStdString())).getDoubleValue();
}

/** A numeric opcode brought into low..high before it becomes an integer (a value outside
    the integer's range would make the conversion undefined); not a number gives low. */
int clampedInt(const SfzOpcodes& o, const char* name, double fallback, int low, int high)
{
    const double v = number(o, name, fallback);
    // Tested first because std::clamp hands a NaN back unchanged, and converting that to int is
    // undefined. The conversion below cuts the fraction off: 1.9 becomes 1.
    if (std::isnan(v))
        return low;
    return (int) std::clamp(v, (double) low, (double) high);
}

// For frame positions, read as whole numbers because a double loses exactness above 2^53. The
// limit of 2^62 leaves room to add or subtract frame counts later without overflow.
std::int64_t largeNumber(const SfzOpcodes& o, const char* name, std::int64_t fallback)
{
    const auto* v = find(o, name);
    constexpr std::int64_t limit = std::int64_t(1) << 62;
    return v == nullptr ? fallback : platform::leadingInteger(v->toStdString(), -limit, limit);
}

juce::String text(const SfzOpcodes& o, const char* name)
{
    const auto* v = find(o, name);
    return v == nullptr ? juce::String() : *v;
}

/** A key opcode: its note plus the shift; the default when absent; nullopt when present but no note. */
std::optional<int> keyValue(const SfzOpcodes& o, const char* name, int fallback, int shift)
{
    // The shift applies to written notes only: with octave_offset=1 an absent hikey stays 127 and
    // does not move up. A negative number such as "-1" counts as no note.
    const auto* v = find(o, name);
    if (v == nullptr)
        return fallback;
    const int n = parseSfzNote(*v);
    if (n < 0)
        return std::nullopt;
    return (int) boundedNote((std::int64_t) n + shift);
}

// Percent of full level to centibels below it: 100 gives 0, 50 gives about 60.2, and 0, a negative
// value or NaN gives 1440. More than 100 counts as 100, so the result is never a gain.
float centibelsFromPercent(double percent)
{
    if (percent < 0.0)
        return 1440.0f;
    const double s = std::min(percent, 100.0);
    return s > 0.0 ? (float) (-200.0 * std::log10(s / 100.0)) : 1440.0f;
}

/** Byte offset of the "data" chunk of a RIFF WAVE file, -1 when it cannot be found. */
std::int64_t wavDataOffset(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (! in.openedOk())
        return -1;
    char id[4];
    // An RF64 file also ends here with -1; decodeSample then caps its frames by the whole file
    // size, a looser bound.
    if (in.read(id, 4) != 4 || std::memcmp(id, "RIFF", 4) != 0)
        return -1;
    // Skips "RIFF", the size field and "WAVE", 4 bytes each; the first chunk header follows.
    in.setPosition(12);
    const std::int64_t size = in.getTotalLength();
    while (in.getPosition() + 8 <= size)
    {
        if (in.read(id, 4) != 4)
            return -1;
        // Through an unsigned type, so that a chunk of 2 GB or more does not turn negative and
        // send the position backwards.
        const std::int64_t chunkSize = (std::uint32_t) in.readInt();
        if (std::memcmp(id, "data", 4) == 0)
            return in.getPosition();
        // RIFF chunks are padded to an even size: one of 5 bytes takes up 6.
        in.setPosition(in.getPosition() + chunkSize + (chunkSize & 1));
    }
    return -1;
}

/** False for a RIFF or RF64 WAVE file with a chunk (other than the sample data) that claims
    more bytes than the file holds: the framework's reader allocates what a header claims
    before it reads. Other files pass (their own reader is asked). */
bool wavChunksFitFile(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (! in.openedOk())
        return false;
    char id[4];
    if (in.read(id, 4) != 4 || (std::memcmp(id, "RIFF", 4) != 0 && std::memcmp(id, "RF64", 4) != 0))
        return true;
    const std::int64_t size = in.getTotalLength();
    std::int64_t position = 12;
    while (position + 8 <= size)
    {
        in.setPosition(position);
        if (in.read(id, 4) != 4)
            return false;
        const std::int64_t chunkSize = (std::uint32_t) in.readInt();
        const std::int64_t left = size - (position + 8);
        // The data chunk may claim too much, because decodeSample caps the frame count by itself.
        // Such a claim moves the position past the end and finishes the loop.
        const bool sampleData = std::memcmp(id, "data", 4) == 0;
        if (! sampleData && chunkSize > left)
            return false;
        position += 8 + chunkSize + (chunkSize & 1);
    }
    return true;
}

/** A double brought into low..high before it becomes a float (not a number gives low). */
float clampedFloat(double v, double low, double high) noexcept
{
    return std::isnan(v) ? (float) low : (float) std::clamp(v, low, high);
}

// Full scale is 32767 on both sides: 1.0 gives 32767, -1.0 gives -32767, and -32768 is reached
// only by input beyond full scale. Louder input is clipped and does not wrap.
std::int16_t toInt16(double x) noexcept
{
    const double v = std::nearbyint(x * 32767.0); // to nearest, ties to even
    if (std::isnan(v))
        return 0; // a floating-point file may hold a value that is not a number
    return (std::int16_t) std::clamp(v, -32768.0, 32767.0);
}
} // namespace

//==============================================================================
juce::String preprocessSfz(const juce::File& file, std::map<juce::String, juce::String>& defines, int depth)
{
    // Defines already in the map act from the first line, and those found in the file are left in
    // it for the caller.
    PreprocessState state { defines, {}, {}, 0, defineNamesForReplacement(defines) };
    preprocess(file, state, depth);
    return juce::String::fromUTF8(state.output.data(), (int) state.output.size());
}

// Makes one merged opcode table per <region>. A region is held back as pending until the next
// header or the end of the text, because its opcodes come after its header.
std::vector<SfzRegionOpcodes> tokenizeSfz(const juce::String& text)
{
    std::vector<SfzRegionOpcodes> result;
    SfzOpcodes control, global, master, group, region;
    SfzOpcodes* current = nullptr;
    bool pending = false;

    auto emit = [&] {
        if (! pending)
            return;
        SfzRegionOpcodes r;
        // Order matters: a later table overwrites an earlier one, so region beats group, group
        // beats master, and so on. The control opcodes are merged too, which is how default_path
        // reaches regionToZone.
        for (const auto* table : { &control, &global, &master, &group, &region })
            for (const auto& op : *table)
                r.opcodes[op.first] = op.second;
        r.noteShift = readNoteShift(control);
        result.push_back(std::move(r));
        pending = false;
    };

    juce::StringArray lines;
    lines.addLines(text);
    for (const auto& lineText : lines)
    {
        const auto line = toU32(lineText);
        size_t i = 0;
        while (i < line.size())
        {
            const auto c = (juce::juce_wchar) line[i];
            if (isSpace(c))
            {
                ++i;
                continue;
            }
            if (c == '<')
            {
                const auto close = line.find(U'>', i + 1);
                // A "<" that is never closed drops the rest of its line.
                if (close == std::u32string::npos)
                    break;
                const auto header = slice(line, i + 1, close).trim().toLowerCase();
                // Must run before any table is cleared or changed. In "<group> volume=-3 <region>
                // key=60 <group>" the region would otherwise lose the volume of its own group.
                emit();
                if (header == "control")
                    current = &control;
                else if (header == "global")
                {
                    // A new header empties its own level and the levels below it. `control` is
                    // never emptied: its opcodes hold until they are overwritten.
                    global.clear();
                    master.clear();
                    group.clear();
                    current = &global;
                }
                else if (header == "master")
                {
                    master.clear();
                    group.clear();
                    current = &master;
                }
                else if (header == "group")
                {
                    group.clear();
                    current = &group;
                }
                else if (header == "region")
                {
                    region.clear();
                    pending = true;
                    current = &region;
                }
                else
                    current = nullptr;
                // Under an unknown header, as before the first one, opcodes are still read over
                // but stored nowhere.
                i = close + 1;
                continue;
            }
            if (const size_t nameLength = opcodeStartAt(line, i); nameLength > 0)
            {
                const auto name = slice(line, i, i + nameLength).toLowerCase();
                const size_t valueStart = i + nameLength + 1;
                size_t k = valueStart;
                // Values may hold spaces, so a space ends one only when an opcode follows. In
                // "sample=Soft Piano C4.wav volume=3" the value runs to "C4.wav": neither "Piano"
                // nor "C4" has a "=" behind it.
                while (k < line.size())
                {
                    if (line[k] == U'<')
                        break;
                    if (isSpace((juce::juce_wchar) line[k]) && k + 1 < line.size() && opcodeStartAt(line, k + 1) > 0)
                        break;
                    ++k;
                }
                if (current != nullptr)
                    (*current)[name] = slice(line, valueStart, k).trim();
                i = k;
                continue;
            }
            ++i;
        }
    }
    // No header follows the last region, so it is handed over here.
    emit();
    return result;
}

// Takes a number or a note name with octave, c4 being 60: "c#4" is 0 + 1 + 48 + 12 = 61, "bb3" is
// 11 - 1 + 36 + 12 = 58, "c-1" is 0. Text that is no note gives -1; "-5" gives -5, so callers test
// for below 0.
int parseSfzNote(const juce::String& input)
{
    const auto t = input.trim().toLowerCase();
    if (t.isEmpty())
        return -1;
    const auto first = t[0];
    if ((first >= '0' && first <= '9') || first == '-')
    {
        if (first == '-' && ! (t.length() > 1 && t[1] >= '0' && t[1] <= '9'))
            return -1;
        return (int) boundedInteger(t, noteArithmeticLimit);
    }
    // Semitones above c in the same octave, which starts at c: hence a and b hold the highest
    // values.
    static const int bases[] = { 9, 11, 0, 2, 4, 5, 7 }; // a b c d e f g
    if (first < 'a' || first > 'g')
        return -1;
    int note = bases[first - 'a'];
    int pos = 1;
    if (pos < t.length() && t[pos] == '#')
    {
        ++note;
        ++pos;
    }
    else if (pos < t.length() && t[pos] == 'b')
    {
        --note;
        ++pos;
    }
    const auto rest = t.substring(pos);
    // The octave is required, so "c" alone is refused, and so is a second accidental as in "c##4".
    if (rest.isEmpty() || ! ((rest[0] >= '0' && rest[0] <= '9') || rest[0] == '-'))
        return -1;
    if (rest[0] == '-' && ! (rest.length() > 1 && rest[1] >= '0' && rest[1] <= '9'))
        return -1;
    // In 64 bits: an octave of ten digits must not overflow.
    return (int) boundedNote(note + boundedInteger(rest, noteArithmeticLimit) * 12 + 12);
}

// Fills everything that can be known without opening the sample. False means the region is not to
// be played and the caller drops it. Frame positions stay as written in the file until loadPreset
// fits them to the decoded length.
bool regionToZone(const SfzOpcodes& o, const juce::File& baseFolder, int noteShift, SfzRegion& region)
{
    const auto trigger = text(o, "trigger").toLowerCase();
    if (trigger == "release" || trigger == "release_key")
        return false;
    // Of regions that take turns (seq_position) or are picked at random (lorand), just those of
    // the first turn or the lowest random range are kept, so alternatives do not sound together.
    if (number(o, "seq_position", 1.0) > 1.0 || number(o, "lorand", 0.0) > 0.0)
        return false;
    // In SFZ a "*" marks a built-in generator such as *sine, not a file.
    const auto sample = text(o, "sample");
    if (sample.isEmpty() || sample.containsChar('*'))
        return false;

    // default_path is a plain text prefix with no separator added: "pre_" and "a.wav" give
    // "pre_a.wav". The base is the folder of the main SFZ file, even for a region that came from
    // an include.
    region.path = baseFolder.getChildFile((text(o, "default_path") + sample).replaceCharacter('\\', '/')).getFullPathName();

    auto& z = region.zone;
    std::optional<int> lo, hi, root;
    // `key` sets both ends of the range and the root, and wins over lokey, hikey and
    // pitch_keycenter even if it was inherited from a group.
    if (find(o, "key") != nullptr)
    {
        lo = hi = root = keyValue(o, "key", 60, noteShift);
    }
    else
    {
        lo = keyValue(o, "lokey", 0, noteShift);
        hi = keyValue(o, "hikey", 127, noteShift);
        root = keyValue(o, "pitch_keycenter", 60, noteShift);
        // An unreadable root falls back to middle c, while an unreadable range end drops the
        // region below. After that test `root` has a value in both branches.
        if (! root)
            root = 60;
    }
    if (! lo || ! hi)
        return false; // a key range that does not read as notes is not playable
    const int loKey = std::clamp(*lo, 0, 127), hiKey = std::clamp(*hi, 0, 127);
    const int loVel = clampedInt(o, "lovel", 0, 0, 127);
    const int hiVel = clampedInt(o, "hivel", 127, 0, 127);
    if (! setZoneRanges(z, loKey, hiKey, loVel, hiVel))
        return false;

    z.rootKey = (std::uint8_t) std::clamp(*root, 0, 127);
    z.coarseTune = clampedInt(o, "transpose", 0, -127, 127);
    z.fineTune = clampedInt(o, "tune", 0, -9600, 9600);
    // Every number is brought into a sane range before it becomes a float: a value beyond
    // the float range would make the conversion undefined.
    z.scaleTuning = clampedFloat(number(o, "pitch_keytrack", 100), -12000.0, 12000.0);

    const double amplitude = number(o, "amplitude", 100);
    // Amplitude is a percentage and volume is in decibels, 10 centibels each: amplitude=50 with
    // volume=-6 gives about 60.2 + 60 = 120.2. A positive volume lowers the result, which may go
    // negative and then means gain.
    const double a = amplitude > 0 ? -200.0 * std::log10(amplitude / 100.0) : 1440.0;
    z.attenuation = clampedFloat(a - 10.0 * number(o, "volume", 0), -14400.0, 14400.0);
    // SFZ pan runs from -100 to 100, a zone's from -50 to 50.
    z.pan = clampedFloat(number(o, "pan", 0) * 0.5, -50.0, 50.0);

    constexpr double longestTime = 3600.0; // seconds
    z.delay = clampedFloat(number(o, "ampeg_delay", 0), 0.0, longestTime);
    z.attack = clampedFloat(number(o, "ampeg_attack", 0), 0.0, longestTime);
    z.hold = clampedFloat(number(o, "ampeg_hold", 0), 0.0, longestTime);
    z.decay = clampedFloat(number(o, "ampeg_decay", 0), 0.0, longestTime);
    // The lower bound wins over the default, so a region without ampeg_release gets 0.015 seconds.
    z.release = clampedFloat(number(o, "ampeg_release", 0.001), 0.015, longestTime);
    z.sustain = centibelsFromPercent(number(o, "ampeg_sustain", 100));

    region.offset = std::max<std::int64_t>(0, largeNumber(o, "offset", 0));
    // Negative means not set; loadPreset then plays to the last frame.
    region.end = largeNumber(o, "end", -1);

    auto mode = text(o, "loop_mode");
    if (mode.isEmpty())
        mode = text(o, "loopmode");
    mode = mode.trim().toLowerCase();
    // -1 stands for a mode that is absent or unknown and lets loadPreset decide by the loop stored
    // in the sample file. That differs from 0, which forbids a loop.
    region.loopMode = -1;
    z.oneShot = false;
    if (mode == "no_loop")
        region.loopMode = 0;
    else if (mode == "one_shot")
    {
        region.loopMode = 0;
        z.oneShot = true;
    }
    else if (mode == "loop_continuous")
        region.loopMode = 1;
    else if (mode == "loop_sustain")
        region.loopMode = 3;

    // The spelling with the underscore wins when both are present. -1 leaves that loop point to
    // the sample file.
    region.loopStart = find(o, "loop_start") != nullptr ? largeNumber(o, "loop_start", -1) : largeNumber(o, "loopstart", -1);
    region.loopEnd = find(o, "loop_end") != nullptr ? largeNumber(o, "loop_end", -1) : largeNumber(o, "loopend", -1);
    return true;
}

std::vector<SfzRegion> parseSfzFile(const juce::File& file)
{
    // A new map for each file, so the defines of one preset do not reach the next.
    std::map<juce::String, juce::String> defines;
    const auto text = preprocessSfz(file, defines, 0);
    std::vector<SfzRegion> regions;
    for (const auto& r : tokenizeSfz(text))
    {
        SfzRegion region; // the defaults of an SFZ region
        if (regionToZone(r.opcodes, file.getParentDirectory(), r.noteShift, region))
            regions.push_back(std::move(region));
    }
    return regions;
}

//==============================================================================
bool SF2File::loadSfzBank(const juce::File& f, juce::String& error)
{
    juce::Array<juce::File> files;
    juce::File base;
    if (f.isDirectory())
    {
        files = findSfzFilesBelow(f);
        base = f;
    }
    else
    {
        files.add(f);
        base = f.getParentDirectory();
    }

    struct Entry
    {
        juce::File file;
        juce::String relative;  // with "\" separators
        std::u32string sortKey; // upper-cased
    };
    std::vector<Entry> entries;
    for (const auto& file : files)
    {
        const auto relative = file.getRelativePathFrom(base).replaceCharacter('/', '\\');
        entries.push_back({ file, relative, toU32(relative.toUpperCase()) });
    }
    // Compares character codes, with no regard to locale, so a folder gives the same preset order
    // everywhere. The "\" separator counts: "Piano2.sfz" sorts before "Piano\Soft.sfz", which "/"
    // would reverse.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.sortKey < b.sortKey; });

    presets.clear();
    zones.clear();
    std::vector<std::vector<SfzRegion>> presetRegions;
    for (const auto& e : entries)
    {
        auto regions = parseSfzFile(e.file);
        // A file with nothing playable takes no preset number. `presets` and `presetRegions` grow
        // together, so one index serves both.
        if (regions.empty())
            continue;
        const int n = (int) presets.size();
        auto name = e.relative.replaceCharacter('\\', '/');
        if (const int dot = name.lastIndexOfChar('.'); dot >= 0)
            name = name.substring(0, dot);
        // Programs count to 127 and then the bank goes up: preset 130 becomes bank 1, program 2.
        presets.push_back({ name, n / 128, n % 128 });
        presetRegions.push_back(std::move(regions));
    }
    if (presets.empty())
    {
        error = juce::String::fromUTF8("El banco SFZ no tiene ninguna región que se pueda tocar.");
        return false;
    }
    sfz = std::make_unique<SfzBank>(std::move(presetRegions));
    file = f;
    return true;
}

//==============================================================================
SfzBank::SfzBank(std::vector<std::vector<SfzRegion>> presetRegions)
    : regions(std::move(presetRegions)), zoneLists(new std::atomic<const ZoneList*>[regions.size()])
{
    // Each pointer is set to null explicitly, since null is what marks a preset as not loaded. The
    // array is sized from `regions`, as the parameter has been moved from; `regions` must
    // therefore be declared before `zoneLists`.
    for (size_t i = 0; i < regions.size(); ++i)
        zoneLists[i].store(nullptr);
    formats.registerBasicFormats();
}

SfzBank::~SfzBank() = default;

const ZoneList& SfzBank::getZones(int preset, const ZoneList& empty) const noexcept
{
    if (preset < 0 || (size_t) preset >= regions.size())
        return empty;
    // Acquire pairs with the release store in loadPreset: a reader sees either null or a finished
    // list. A published list is not replaced, so the reference stays valid as long as the bank.
    const auto* list = zoneLists[(size_t) preset].load(std::memory_order_acquire);
    return list != nullptr ? *list : empty;
}

bool SfzBank::isPresetLoaded(int preset) const noexcept
{
    return preset >= 0 && (size_t) preset < regions.size()
           && zoneLists[(size_t) preset].load(std::memory_order_acquire) != nullptr;
}

std::int64_t SfzBank::totalSampleBytes() const
{
    // A set, so a file used by many regions counts once.
    std::set<juce::String> paths;
    for (const auto& list : regions)
        for (const auto& r : list)
            paths.insert(r.path);
    std::int64_t total = 0;
    for (const auto& p : paths)
        if (const juce::File f(p); isReadableRegularFile(f))
            total += f.getSize();
    return total;
}

bool SfzBank::loadPreset(int preset, const std::function<bool()>& shouldStop)
{
    if (preset < 0 || (size_t) preset >= regions.size())
        return false;
    if (isPresetLoaded(preset))
        return true;

    // One preset is decoded at a time. The lock also covers `samples`, `ownedLists` and
    // `decodedFrames`, which sampleFor and decodeSample change without locking themselves.
    const std::lock_guard<std::mutex> guard(mutex);
    // Asked again because another thread may have loaded the preset while this one waited for the
    // lock.
    if (isPresetLoaded(preset))
        return true;

    auto list = std::make_unique<ZoneList>();
    for (const auto& region : regions[(size_t) preset])
    {
        // On a stop the unfinished list is dropped, but samples decoded so far stay cached, so the
        // next attempt resumes quickly.
        if (shouldStop && shouldStop())
            return false;
        bool stopped = false;
        const auto* sample = sampleFor(region.path, shouldStop, stopped);
        if (stopped)
            return false;
        // A sample that gives no data costs its own zone only. The preset is still published,
        // possibly empty, and then counts as loaded.
        if (sample == nullptr || sample->data.empty())
            continue;

        const std::int64_t frames = (std::int64_t) sample->data.size();
        const std::int64_t last = frames - 1;
        // `end` is the last frame played, not one past it. With 1000 frames, offset=100 and
        // end=899, first is 100, stop is 899 and the length 800. An offset of 5000 is pulled back
        // to frame 999, and an end before the offset leaves one frame, so the length is never 0.
        const std::int64_t first = std::clamp<std::int64_t>(region.offset, 0, last);
        const std::int64_t stop = region.end < 0 ? last : (region.end < first ? first : std::min(region.end, last));

        SampleZone zone = region.zone;
        zone.data = sample->data.data() + first;
        // maxFramesPerSample has to stay within 32 bits for this and the loop casts below.
        zone.length = (std::int32_t)(stop - first + 1);
        zone.sampleRate = sample->sampleRate;

        // Each loop point falls back to the file's own on its own, so a region may override just
        // one of them.
        const std::int64_t ls = region.loopStart >= 0 ? region.loopStart : sample->loopStart;
        const std::int64_t le = region.loopEnd >= 0 ? region.loopEnd : sample->loopEnd;
        int mode = region.loopMode;
        if (mode < 0)
            mode = (sample->loopStart >= 0 && sample->loopStart < sample->loopEnd) ? 1 : 0;
        zone.loopStart = zone.loopEnd = 0;
        zone.loopMode = 0;
        if (mode != 0)
        {
            // Moves the loop from file positions with an inclusive end to positions from zone.data
            // with an exclusive end: 300..799 with first at 100 becomes s = 200, e = 700. A loop
            // outside the played part, or shorter than two frames, is dropped and the zone plays
            // without one; so is an unset point of -1.
            const std::int64_t s = ls - first, e = le - first + 1;
            if (! (s < 0 || s + 1 >= e || e > zone.length))
            {
                zone.loopStart = (std::int32_t) s;
                zone.loopEnd = (std::int32_t) e;
                zone.loopMode = (std::uint8_t) mode;
            }
        }
        list->push_back(zone);
    }

    // Taken before the move empties `list`. Ownership is stored first and the pointer published
    // last, when the zones are complete.
    const ZoneList* published = list.get();
    ownedLists.push_back(std::move(list));
    zoneLists[(size_t) preset].store(published, std::memory_order_release);
    return true;
}

// Decodes each path once for the whole bank. A failed decode is cached as null too, so an
// unreadable file is not tried again; `stopped` tells a stop from such a failure. Entries must not
// be removed while the bank lives, as zones point into their data.
const SfzSample* SfzBank::sampleFor(const juce::String& path, const std::function<bool()>& shouldStop, bool& stopped)
{
    if (auto it = samples.find(path); it != samples.end())
        return it->second.get();
    auto decoded = decodeSample(juce::File(path), shouldStop, stopped);
    if (stopped)
        return nullptr; // not cached: a later load tries again
    const auto* result = decoded.get();
    samples[path] = std::move(decoded);
    return result;
}

std::unique_ptr<SfzSample> SfzBank::decodeSample(const juce::File& file, const std::function<bool()>& shouldStop, bool& stopped)
{
    // The chunk test has to come before createReaderFor, which already parses the header.
    if (! isReadableRegularFile(file) || ! wavChunksFitFile(file))
        return nullptr;
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    // The channel count is unsigned and read from the file: a count beyond any real file
    // would turn negative below.
    constexpr unsigned int maxChannels = 64;
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > maxChannels || reader->bitsPerSample > 64)
        return nullptr;

    std::int64_t frames = reader->lengthInSamples;
    // A header may claim more frames than the file holds: cap to the bytes really there
    // (a frame holds at least one byte per channel, whatever bit depth the header claims).
    const int bytesPerFrame = (int) std::max(1u, (reader->bitsPerSample + 7) / 8) * (int) reader->numChannels;
    const auto format = reader->getFormatName();
    const std::int64_t fileBytes = file.getSize();
    if (format == "WAV file" || format == "AIFF file")
    {
        std::int64_t dataBytes = fileBytes;
        if (format == "WAV file")
            if (const auto offset = wavDataOffset(file); offset >= 0)
                dataBytes -= offset;
        // For 16-bit stereo a frame takes 4 bytes, so 40000 bytes allow 10000 frames whatever the
        // header claims. Chunks behind the data are counted as well, which makes this an upper
        // bound and not an exact length.
        frames = std::min(frames, std::max<std::int64_t>(0, dataBytes) / bytesPerFrame);
    }
    else
    {
        // A compressed file: no codec packs more than this many frames into one byte.
        constexpr std::int64_t maxFramesPerByte = 1024;
        frames = std::min(frames, std::max<std::int64_t>(fileBytes, 0) * maxFramesPerByte);
    }
    if (frames < 1 || frames > SfzLimits::maxFramesPerSample)
        return nullptr;
    if (decodedFrames + frames > SfzLimits::maxDecodedFramesPerBank)
        return nullptr; // over the bank's memory budget: silent

    auto sample = std::make_unique<SfzSample>();
    try
    {
        // Reserved in one go, so the loops below do not reallocate, and lack of memory shows here
        // as one silent sample.
        sample->data.reserve((size_t) frames);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }

    // Channels beyond the second are not read.
    const int channels = std::min(2, (int) reader->numChannels);
    constexpr int chunk = 65536;
    juce::AudioBuffer<float> buffer(channels, chunk);
    for (std::int64_t pos = 0; pos < frames; pos += chunk)
    {
        // Asked once per chunk of 65536 frames, so a long file does not hold up a stop.
        if (shouldStop && shouldStop())
        {
            stopped = true;
            return nullptr;
        }
        const int n = (int) std::min<std::int64_t>(chunk, frames - pos);
        if (! reader->read(buffer.getArrayOfWritePointers(), channels, pos, n))
            return nullptr;
        const float* left = buffer.getReadPointer(0);
        if (channels == 1)
            for (int i = 0; i < n; ++i)
                sample->data.push_back(toInt16(left[i]));
        else
        {
            const float* right = buffer.getReadPointer(1);
            // The mean and not the sum, so two full-scale channels stay in range; 1.0 and 0.0 give
            // 0.5, stored as 16384.
            for (int i = 0; i < n; ++i)
                sample->data.push_back(toInt16(((double) left[i] + right[i]) * 0.5));
        }
    }
    // Added only after a complete decode, so a stopped or failed one uses up none of the bank's
    // budget.
    decodedFrames += frames;

    sample->sampleRate = reader->sampleRate > 100.0 ? reader->sampleRate : 44100.0;
    const auto& meta = reader->metadataValues;
    // Only the first loop of the file is used. Its end is taken as the last frame inside the loop;
    // loadPreset adds the one.
    if (meta.getValue("NumSampleLoops", "0").getIntValue() > 0)
    {
        sample->loopStart = meta.getValue("Loop0Start", "-1").getLargeIntValue();
        sample->loopEnd = meta.getValue("Loop0End", "-1").getLargeIntValue();
    }
    return sample;
}

} // namespace sandrel
