// The processor's DAW project files, bounce guide and keyswitch map: the
// settings, technique lists and percussion map are copied under the state
// lock, the texts built by the export functions, and the files written
// through the safe file replacement after the lock is released. Message thread.
#include "processor/TessaranProcessor.h"

#include "export/DawProjectFiles.h"
#include "export/ExportFolder.h"
#include "export/ExportTextFile.h"
#include "sampler/BankFiles.h"
#include "translation/Translation.h"

using namespace daw;

namespace
{
/** What the DAW texts read of the project, copied under the state lock. */
struct ExportTexts
{
    BounceSettings settings;
    std::vector<std::string> summaries;
};

// Settings and summaries are read in a single hold of the lock, so the summaries always describe
// the techniques in the settings beside them. The returned struct is built before the lock goes
// out of scope.
ExportTexts copyExportTexts(const TessaranProcessor& p)
{
    // The lock type needs a mutable CriticalSection, while the processor arrives const here; the
    // cast lets const exports take the same lock as the setters.
    const TessaranProcessor::ScopedStateLock lock(const_cast<juce::CriticalSection&>(p.stateLock));
    return { p.bounceSettings, keyswitchSummaries(p.bounceSettings.bounceTechs, p.mapaPercusion) };
}

/** Reads at most `limit` + 1 bytes of a regular file; false when it cannot be opened. */
bool readAtMost(const juce::File& file, std::size_t limit, juce::MemoryBlock& bytes)
{
    juce::FileInputStream in(file);
    if (! in.openedOk())
        return false;
    // Asks for one byte past the limit so that the caller can tell a full file from an oversized
    // one: with a limit of 10, a 10-byte file gives 10 bytes and a longer one gives 11.
    in.readIntoMemoryBlock(bytes, static_cast<ssize_t>(limit + 1));
    return true;
}
}

//==============================================================================
std::string TessaranProcessor::keyswitchSummary(int part) const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    // The leading :: reaches the free function; inside the class the plain name would find this
    // one-argument member first and not compile.
    return ::keyswitchSummary(part, bounceSettings.bounceTechs, mapaPercusion);
}

bool TessaranProcessor::writeDawProjectFiles(const juce::File& midiFile, juce::String* failureMessage)
{
    // The MIDI file must already be on disk, because the project files are written for it;
    // otherwise nothing is planned or written.
    if (! midiFile.existsAsFile())
    {
        if (failureMessage != nullptr)
            *failureMessage = trString("No se encuentra el fichero.");
        return false;
    }

    const auto plan = planDawTracks();
    const auto texts = copyExportTexts(*this);
    const auto result = ::writeDawProjectFiles(midiFile, plan, texts.summaries, tr);
    // failureMessage may be null, and it is left untouched on success, so callers go by the
    // returned bool and not by the text.
    if (! result.ok && failureMessage != nullptr)
        *failureMessage = trString("No se ha podido escribir ") + result.failedFile.getFullPathName();
    return result.ok;
}

//==============================================================================
std::string TessaranProcessor::buildBounceGuideHeader(const std::vector<DawTrack>& tracks, const juce::String& title) const
{
    // The temporary copy lives until the end of the full expression, so its settings stay valid
    // for the whole call.
    return ::buildBounceGuideHeader(tracks, title.toStdString(), copyExportTexts(*this).settings, tr);
}

// The rows follow the tracks the caller passes, while the summaries are taken afresh from the
// current settings. A caller that wants both to match must pass a plan made from the same state.
std::vector<BounceGuideRow> TessaranProcessor::buildBounceGuideRows(const std::vector<DawTrack>& tracks) const
{
    return ::buildBounceGuideRows(tracks, copyExportTexts(*this).summaries, tr);
}

// Plans the tracks itself, unlike the header and row builders above, which take a plan from the
// caller.
std::string TessaranProcessor::buildBounceGuide(const juce::String& title) const
{
    const auto plan = planDawTracks();
    const auto texts = copyExportTexts(*this);
    return buildBounceGuideText(plan, title.toStdString(), texts.settings, texts.summaries, tr);
}

bool TessaranProcessor::writeBounceGuide(const juce::File& file, const juce::String& title) const
{
    return writeExportTextFile(file, buildBounceGuide(title));
}

juce::File TessaranProcessor::bounceGuideFile() const
{
    return exportFolder(trString("Tessaran")).getChildFile(bounceGuideFileName());
}

//==============================================================================
bool TessaranProcessor::saveKeyMap(const juce::File& file) const
{
    // Declared outside the locked block so that the finished text outlives the lock and can be
    // written without holding it.
    std::string text;
    {
        const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
        text = writeKeyMapText(bounceSettings.bounceTechs, mapaPercusion, bounceSettings.bounceLead, bounceSettings.bounceDur,
                               bounceSettings.rangos);
    }
    return writeExportTextFile(file, text);
}

KeyMapLoadResult TessaranProcessor::loadKeyMap(const juce::File& file)
{
    KeyMapLoadResult result;
    // Only a regular file is read: a FIFO or a device node could block or never end.
    juce::MemoryBlock bytes;
    // The type check has to come first: the short circuit keeps readAtMost from even opening
    // something that is not a regular file.
    if (! sandrel::isReadableRegularFile(file) || ! readAtMost(file, maxKeyMapFileBytes, bytes))
    {
        result.message = trString("No se encuentra el fichero.");
        return result;
    }
    // Both sizes are tested: the reported one refuses a large file, and the count of bytes read
    // catches a file whose content turned out longer than reported.
    if (file.getSize() > static_cast<juce::int64>(maxKeyMapFileBytes) || bytes.getSize() > maxKeyMapFileBytes)
    {
        result.message = trString("El fichero es demasiado grande para ser un mapa de teclas (más de 1 MiB).");
        return result;
    }
    const std::string text = keyMapTextFromBytes(bytes);

    // Held from here to the end, so the technique count given to the parser is still that of the
    // settings the result is applied to.
    const ScopedStateLock lock(stateLock);
    const auto parse = parseKeyMapText(text, static_cast<int>(bounceSettings.bounceTechs.size()));
    // Leaving here, before pushUndo, means a file with nothing usable adds no undo step and
    // changes no setting.
    if (parse.isEmpty())
    {
        result.message = trString("El fichero no trae keyswitches ni notas de percusión.")
                         + juce::String::fromUTF8(keyMapErrorSuffix(parse, tr).c_str());
        return result;
    }

    // Must come before the settings and the map change, since the undo step has to hold the state
    // from before the load.
    pushUndo(trString("cargar mapa de teclas"), false);
    // The parse is applied to a copy, and the project's settings are replaced in one move once
    // that is done.
    auto settings = bounceSettings;
    const auto application = applyKeyMapParse(parse, settings, mapaPercusion);
    bounceSettings = std::move(settings);
    // Goes through the setter instead of assigning the map, because the setter also moves the
    // percussion notes of the scores. It takes the state lock again, which works because a
    // CriticalSection can be re-entered by the thread that holds it.
    if (application.mapChanged)
        setMapaPercusion(application.map);

    result.changed = true;
    result.message = juce::String::fromUTF8(keyMapLoadedMessage(parse, tr).c_str());
    return result;
}
