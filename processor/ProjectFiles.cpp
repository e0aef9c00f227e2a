// Project files (".tessproj"): the project tree as XML text in the framework's
// default text form (UTF-8 declaration, indented elements, CR LF line ends, no
// byte-order mark). Message thread.
#include "processor/Recipes.h"
#include "processor/ProjectTree.h"
#include "processor/TessaranProcessor.h"
#include "platform/SafeFileRead.h"
#include "translation/Translation.h"

using namespace tessaran;

namespace
{
/** The largest project file read (a project with every variation and part is a few MB). */
constexpr std::size_t maxProjectFileBytes = 256u * 1024u * 1024u;

/** Writes `text` as UTF-8 over `target` (see platform/SafeFileWrite.h); the folder must exist. */
bool writeTextSafely(const juce::File& target, const juce::String& text)
{
    return target.getFullPathName().isNotEmpty() && target.getParentDirectory().isDirectory()
           && replaceFileWithTextSafely(target, text);
}
} // namespace

bool TessaranProcessor::saveProjectFile(const juce::File& file)
{
    const auto xml = writeProjectTree().createXml();
    if (xml == nullptr)
        return false;
    return writeTextSafely(file, xml->toString());
}

bool TessaranProcessor::loadProjectFile(const juce::File& file, juce::String& result)
{
    const bool loaded = loadProjectFile(file);
    const auto bankError = getProjectBankError();
    result = loaded ? trString("Proyecto cargado") : trString("Error al cargar");
    if (loaded && bankError.isNotEmpty())
        result += ". " + trString("No se pudo cargar el banco:") + " " + bankError;
    return loaded;
}

juce::String TessaranProcessor::getProjectBankError() const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    return projectBankError;
}

bool TessaranProcessor::loadProjectFile(const juce::File& file)
{
    // Only a regular file of a sane size is read: a FIFO or a device node could block or
    // never end.
    const auto bytes = platform::readRegularFile(file.getFullPathName().toStdString(), maxProjectFileBytes);
    if (! bytes.has_value())
        return false;

    const auto xml = projectTree::projectXmlFromText(projectTree::textFromBytes(bytes->data(), bytes->size()));
    if (xml == nullptr)
        return false;

    readProjectTree(juce::ValueTree::fromXml(*xml));
    return true;
}
