// The processor's downloader and its player: a download that replaces the folder of the
// bank being played makes the player load the new version at once.
#include "processor/TessaranProcessor.h"
#include "sampler/DefaultBank.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
void writeSine(const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> b(1, 4410);
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample(0, i, 0.25f * std::sin(0.0627f * (float) i));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(f), 44100.0, 1, 16, {}, 0));
    ASSERT_NE(w, nullptr);
    w->writeFromAudioSampleBuffer(b, 0, b.getNumSamples());
}

/** An SFZ bank folder with the given preset files, each playing samples/a.wav. */
void writeSfzBank(const juce::File& folder, const juce::StringArray& presets)
{
    writeSine(folder.getChildFile("samples/a.wav"));
    for (const auto& p : presets)
        folder.getChildFile(p + ".sfz").replaceWithText("<region> sample=samples/a.wav\n");
}
} // namespace

TEST(BankDownload, APlayerOnTheReplacedFolderLoadsTheNewVersionAtOnce)
{
    const auto base = sandrel::getBankBaseFolder();
    const auto work = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("descarga_prueba");
    // Other tests of this program must not find the bank or the catalogue, whatever happens here.
    struct CleanUp
    {
        juce::File base, work;
        ~CleanUp()
        {
            ::unsetenv("KESTRIX_CATALOGO");
            base.deleteRecursively();
            work.deleteRecursively();
        }
    } cleanUp { base, work };
    base.deleteRecursively();
    const auto installed = base.getChildFile("Kestrix Orquesta");
    writeSfzBank(installed, { "piano" });
    installed.getChildFile(".instalado").replaceWithText("{}");

    // Version 2, with two presets, as an archive named by a local catalogue.
    work.deleteRecursively();
    work.createDirectory();
    const auto v2 = work.getChildFile("v2");
    writeSfzBank(v2, { "piano", "cuerdas" });
    const auto archive = work.getChildFile("v2.zip");
    {
        juce::ZipFile::Builder zip;
        for (const auto& f : v2.findChildFiles(juce::File::findFiles, true))
            zip.addFile(f, 9, f.getRelativePathFrom(v2).replaceCharacter('\\', '/'));
        juce::FileOutputStream out(archive);
        ASSERT_TRUE(zip.writeToStream(out, nullptr));
    }
    juce::FileInputStream in(archive);
    const auto sha = juce::SHA256(in).toHexString();
    const auto catalogue = work.getChildFile("catalogo.json");
    catalogue.replaceWithText("{\"bancos\": [{\"url\": \"" + juce::URL(archive).toString(false)
                              + "\", \"carpeta\": \"Kestrix Orquesta\", \"sha256\": \"" + sha
                              + "\", \"bytes\": " + juce::String(archive.getSize()) + "}]}");
    ::setenv("KESTRIX_CATALOGO", juce::URL(catalogue).toString(false).toRawUTF8(), 1);

    {
        TessaranProcessor p;
        ASSERT_EQ(p.sampler.getBankPath(), installed);
        ASSERT_EQ(p.sampler.getNumPresets(), 1);
        p.bankDownloader.start();
        for (int i = 0; i < 500 && p.sampler.getNumPresets() != 2; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_EQ(p.bankDownloader.state.load(), sandrel::downloadInstalled) << p.bankDownloader.errorCode.load();
        EXPECT_EQ(p.sampler.getNumPresets(), 2);
        EXPECT_EQ(p.sampler.getBankPath(), installed);
    }
}
