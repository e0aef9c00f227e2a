/*
 * Turns line feeds into CR LF and hands the resulting bytes, with their target path, to the
 * platform's file replacement.
 */
#include "export/ExportTextFile.h"

#include "platform/SafeFileWrite.h"

namespace daw
{
std::string withCrLfLineEnds(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 8);
    for (const char c : text)
    {
        // Input that already holds CR LF would come out as CR CR LF, so texts must use bare line
        // feeds.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool replaceExportFile(const juce::File& target, const std::string& bytes)
{
    const auto path = target.getFullPathName();
    if (path.isEmpty() || ! target.getParentDirectory().isDirectory())
        return false;
    return platform::replaceFileContents(path.toStdString(), bytes.data(), bytes.size());
}

bool writeExportTextFile(const juce::File& target, const std::string& text)
{
    return replaceExportFile(target, withCrLfLineEnds(text));
}
} // namespace daw
