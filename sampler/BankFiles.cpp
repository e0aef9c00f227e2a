/*
 * Searches a folder tree for .sfz files, either listing them all or stopping at the first. Both
 * searches share one walk, steered by the visitor's return value: true continues, false ends it. A
 * separate check tests a single path.
 */
#include "sampler/BankFiles.h"

#include <filesystem>

namespace sandrel
{
namespace fs = std::filesystem;

namespace
{
bool hasSfzExtension(const fs::path& p) { return juce::String(p.extension().string()).equalsIgnoreCase(".sfz"); }

/** Calls visit(path) for every regular .sfz file below folder until it returns false. */
template <typename Visitor>
void scanSfz(const juce::File& folder, Visitor&& visit)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(folder.getFullPathName().toStdString(), fs::directory_options::skip_permission_denied,
                                        ec);
    // A folder that cannot be opened counts as one without files.
    if (ec)
        return;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec))
    {
        if (ec)
            break;
        // Looks at the entry itself, so a symbolic link to an .sfz file is passed over.
        const auto status = it->symlink_status(ec);
        if (ec)
        {
            ec.clear();
            continue;
        }
        if (fs::is_regular_file(status) && hasSfzExtension(it->path()))
            if (! visit(it->path()))
                return;
    }
}
}

// Follows symbolic links, unlike the scan. A missing path gives false without throwing.
bool isReadableRegularFile(const juce::File& f)
{
    if (f.getFullPathName().isEmpty())
        return false;
    std::error_code ec;
    return fs::is_regular_file(fs::status(f.getFullPathName().toStdString(), ec));
}

juce::Array<juce::File> findSfzFilesBelow(const juce::File& folder)
{
    juce::Array<juce::File> result;
    scanSfz(folder, [&result](const fs::path& p) {
        result.add(juce::File(juce::String(p.string())));
        return true;
    });
    return result;
}

bool sfzFolderHasSfzFile(const juce::File& folder)
{
    bool found = false;
    scanSfz(folder, [&found](const fs::path&) {
        found = true;
        return false;
    });
    return found;
}

} // namespace sandrel
