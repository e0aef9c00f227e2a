/*
 * Holds the state the fuzz targets share, each piece built on first use inside a function-local
 * static and then kept for the process. Asking for the processor starts the framework first, and
 * in the libFuzzer build that start first creates the work folder and redirects the environment
 * into it. Writing an input needs only the work folder.
 */
#include "tests/fuzz/FuzzSupport.h"

#include "tests/fuzz/FuzzTarget.h"
#include "processor/TessaranProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzzing
{
std::map<std::string, TargetFunction>& registeredTargets()
{
    // Registrations run from static constructors in other source files, in no fixed order; a local
    // static is sure to exist when the first one arrives.
    static std::map<std::string, TargetFunction> targets;
    return targets;
}

namespace
{
juce::File makeWorkFolder()
{
#ifdef TESSARAN_LIBFUZZER
    // A fresh folder of its own per run, removed when the run ends.
    static juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("tessaran-fuzz", "", false);
    // Registered after the folder object is constructed, so it runs before that object is
    // destroyed.
    std::atexit([] { folder.deleteRecursively(); });
#else
    // Inside the test program's temporary HOME, which goes when the program ends.
    const auto folder = juce::File(juce::SystemStats::getEnvironmentVariable("HOME", {})).getChildFile("fuzz-inputs");
#endif
    folder.createDirectory();
    return folder;
}

#ifdef TESSARAN_LIBFUZZER
void installPrivateHome(const juce::File& folder)
{
    const auto home = folder.getChildFile("home");
    home.createDirectory();
    const auto path = home.getFullPathName();
    ::setenv("HOME", path.toRawUTF8(), 1);
    ::setenv("XDG_CONFIG_HOME", (path + "/.config").toRawUTF8(), 1);
    ::setenv("XDG_DATA_HOME", (path + "/.local/share").toRawUTF8(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (path + "/Documents").toRawUTF8(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
}
#endif
} // namespace

const juce::File& workFolder()
{
    static const juce::File folder = makeWorkFolder();
    return folder;
}

void setUpOnce()
{
    static const bool done = [] {
#ifdef TESSARAN_LIBFUZZER
        // Must come before the framework starts, so that no path is looked up under the user's
        // real HOME.
        installPrivateHome(workFolder());
#endif
        // Never destroyed: it lives until the process ends, like the framework's own singletons.
        static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused(initialiser);
        return true;
    }();
    juce::ignoreUnused(done);
}

juce::File writeInput(const juce::String& name, const void* data, std::size_t size)
{
    // The name may include a subfolder, as in "sfz/s.wav", but the caller must have created it.
    // Reusing a name replaces the previous input.
    const auto file = workFolder().getChildFile(name);
    if (auto* out = std::fopen(file.getFullPathName().toRawUTF8(), "wb"))
    {
        // An empty input may come with a null pointer; opening with "wb" has already left an empty
        // file.
        if (size > 0)
            std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    return file;
}

TessaranProcessor& sharedProcessor()
{
    setUpOnce();
    static auto* processor = new TessaranProcessor();
    return *processor;
}
} // namespace fuzzing
