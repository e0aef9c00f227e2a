#include "sampler/DefaultBank.h"

#include "platform/ModulePath.h"
#include "platform/UserFolders.h"
#include "sampler/BankFiles.h"
#include "sampler/SF2File.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace sandrel
{
namespace
{
const char* const orchestraBankName = "Sonatina_Symphonic_Orchestra.sf2";

juce::File localApplicationData() { return juce::File(juce::String(platform::localApplicationDataFolder())); }
juce::File userApplicationData() { return juce::File(juce::String(platform::userApplicationDataFolder())); }

/** The folder and up to 9 parents, going up while a folder's parent differs from it
    (the file-system root is never a candidate). */
void addWithParents(juce::Array<juce::File>& list, juce::File folder)
{
    if (folder.getFullPathName().isEmpty())
        return;
    for (int i = 0; i < 10; ++i)
    {
        const auto parent = folder.getParentDirectory();
        if (parent == folder)
            return;
        list.add(folder);
        folder = parent;
    }
}

bool isMarkedInstalled(const juce::File& folder) { return folder.getChildFile(".instalado").existsAsFile(); }

/** The first "*.sf2" file directly inside a folder (name order, so the choice is stable). */
juce::File firstSf2In(const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*.sf2");
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    for (const auto& f : files)
        if (isReadableRegularFile(f))
            return f;
    return {};
}

//==============================================================================
// General MIDI stand-in for the orchestral bank's instrument ids.
//
// Each instrument id is a preset number of the free orchestral bank the search
// looks for first. On a General MIDI bank it plays the GM program of the
// instrument of the part that uses the id (default, air and tutti choices of
// the parts, and the layers), listed here by id:
//
//   id  GM program            used by
//    0   0 Acoustic Grand     piano; choir layer
//    1  46 Orchestral Harp    harp, melody guide; celesta layer
//    2  40 Violin             violins I
//    4  40 Violin             violins II; violins II layer
//    5  40 Violin             violins II (brisk styles)
//    6  41 Viola              violas; violas layer
//    7  41 Viola              violas (brisk styles)
//    8  42 Cello              cellos
//    9  42 Cello              cellos (brisk styles)
//   10  43 Contrabass         double basses; basses layer
//   12  48 String Ensemble 1  melody guide (air); piano, violins I and guide layers
//   13  42 Cello              cellos layer
//   15  73 Flute              flutes; English horn layer
//   16  68 Oboe               oboes (air)
//   17  68 Oboe               oboes
//   18  72 Piccolo            piccolo
//   19  69 English Horn       English horn; oboes layer
//   20  71 Clarinet           clarinets (air); piccolo layer
//   21  71 Clarinet           clarinets
//   22  71 Clarinet           bass clarinet; clarinets layer
//   23  71 Clarinet           bass clarinet layer
//   24  70 Bassoon            bassoons
//   25  70 Bassoon            contrabassoon; bassoons layer
//   26  73 Flute              flutes layer, contrabassoon layer
//   27  59 Muted Trumpet      trumpets (air); trumpets layer
//   28  56 Trumpet            trumpets
//   29  60 French Horn        horns layer
//   30  60 French Horn        horns
//   31  57 Trombone           trombones (air); trombones layer
//   32  57 Trombone           trombones
//   34  58 Tuba               tuba
//   35  19 Church Organ       organ  (part 23, mixed choir: 52 Choir Aahs)
//   36  drum kit, bank 128    the twelve percussion parts
//   38  47 Timpani            timpani (air)
//   39  46 Orchestral Harp    harp and organ layers
//   40  47 Timpani            timpani  (part 7, tuba: 58 Tuba)
//   42   8 Celesta            celesta
struct GmEntry
{
    int id;
    int program;
};

const GmEntry gmInstruments[] = {
    { 0, 0 },   { 1, 46 },  { 2, 40 },  { 4, 40 },  { 5, 40 },  { 6, 41 },  { 7, 41 },  { 8, 42 },  { 9, 42 },
    { 10, 43 }, { 12, 48 }, { 13, 42 }, { 15, 73 }, { 16, 68 }, { 17, 68 }, { 18, 72 }, { 19, 69 }, { 20, 71 },
    { 21, 71 }, { 22, 71 }, { 23, 71 }, { 24, 70 }, { 25, 70 }, { 26, 73 }, { 27, 59 }, { 28, 56 }, { 29, 60 },
    { 30, 60 }, { 31, 57 }, { 32, 57 }, { 34, 58 }, { 35, 19 }, { 38, 47 }, { 39, 46 }, { 40, 47 }, { 42, 8 },
};

struct GmPartEntry
{
    int part;
    int id;
    int program;
};

const GmPartEntry gmPartInstruments[] = {
    { 7, 40, 58 },  // tuba asked for with the timpani's id
    { 22, 35, 19 }, // organ
    { 23, 35, 52 }, // mixed choir shares the organ's id
};

constexpr int percussionId = 36;
constexpr int drumKitBank = 128;

int findPreset(const SF2File& bank, int bankNumber, int program)
{
    for (size_t i = 0; i < bank.presets.size(); ++i)
        if (bank.presets[i].bank == bankNumber && bank.presets[i].program == program)
            return (int) i;
    return -1;
}
} // namespace

//==============================================================================
const std::array<int, 36> defaultInstrumentIds = {
    15, 17, 21, 24, 30, 28, 32, 34, 40,             // 0-8
    1,  0,  2,  4,  6,  8,  10, 1,                  // 9-16
    25, 19, 18, 22, 42, 35, 35,                     // 17-23
    36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, // 24-35
};

juce::File getBankBaseFolder() { return localApplicationData().getChildFile("Gravello").getChildFile("Bancos"); }

juce::File findInstalledBankFolder()
{
    if (const char* off = std::getenv("GRAVELLO_SIN_DESCARGADOS"); off != nullptr && off[0] != 0)
        return {};
    const auto base = getBankBaseFolder();
    if (const auto named = base.getChildFile("Kestrix Orquesta"); isMarkedInstalled(named))
        return named;
    auto folders = base.findChildFiles(juce::File::findDirectories, false, "*");
    std::sort(folders.begin(), folders.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0;
    });
    for (const auto& f : folders)
        if (isMarkedInstalled(f))
            return f;
    return {};
}

#if JUCE_WINDOWS
constexpr const char* systemDataFolder = "C:/ProgramData";
#else
constexpr const char* systemDataFolder = "/usr/share";
#endif

juce::Array<juce::File> defaultBankCandidateFolders()
{
    juce::Array<juce::File> list;
    for (const char* name : { "Gravello", "Sandrel" })
    {
        list.add(localApplicationData().getChildFile(name));
        list.add(userApplicationData().getChildFile(name));
        list.add(juce::File(systemDataFolder).getChildFile(name)); // the system-wide data folder
    }

    auto moduleFolder = juce::File(juce::String(platform::currentModuleFolder()));
    if (platform::currentModuleFolder().empty())
        moduleFolder = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    addWithParents(list, moduleFolder);
    addWithParents(list, juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory());

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    list.add(cwd);
    list.add(cwd.getChildFile("Assets"));
    list.add(cwd.getChildFile("../Sandrel/Assets"));

#if ! JUCE_WINDOWS
    list.add(juce::File("/usr/share/sounds/sf2")); // the system's soundfont folder
#endif
    return list;
}

juce::File findDefaultBankFile()
{
    if (const auto installed = findInstalledBankFolder(); installed.isDirectory())
        return installed;

    const auto candidates = defaultBankCandidateFolders();
    for (const auto& c : candidates)
        if (const auto f = c.getChildFile(orchestraBankName); isReadableRegularFile(f))
            return f;
    for (const auto& c : candidates)
    {
        auto parent = c;
        for (int j = 1; j <= 3; ++j)
        {
            parent = parent.getParentDirectory();
            if (const auto f = parent.getChildFile("Sandrel/Assets").getChildFile(orchestraBankName); isReadableRegularFile(f))
                return f;
        }
    }
    for (const auto& c : candidates)
        if (const auto f = firstSf2In(c); f != juce::File())
            return f;
    return {};
}

//==============================================================================
bool isGeneralMidiBank(const SF2File& bank)
{
    if (bank.isSfz())
        return false;
    std::set<int> melodic;
    for (const auto& p : bank.presets)
        if (p.bank == 0 && p.program >= 0 && p.program < 128)
            melodic.insert(p.program);
    for (const auto& e : gmInstruments)
        if (melodic.count(e.program) == 0)
            return false;
    return melodic.size() >= 100;
}

GeneralMidiMapping buildGeneralMidiMapping(const SF2File& bank)
{
    GeneralMidiMapping m;
    for (const auto& e : gmInstruments)
        if (const int p = findPreset(bank, 0, e.program); p >= 0)
            m.instruments[e.id] = p;
    if (const int kit = findPreset(bank, drumKitBank, 0); kit >= 0)
        m.instruments[percussionId] = kit;
    for (const auto& e : gmPartInstruments)
        if (const int p = findPreset(bank, 0, e.program); p >= 0)
            m.perPart[juce::String(e.part) + ":" + juce::String(e.id)] = p;
    return m;
}

} // namespace sandrel
