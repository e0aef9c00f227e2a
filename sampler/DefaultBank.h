#pragma once
/*  Finding a sound bank without the user, and the built-in instrument tables.

    - The folder of downloaded banks and the installed downloaded bank to use.
    - The list of candidate folders the default-bank search walks, and the
      search itself (an installed downloaded bank, then the orchestral SF2 by
      name, then any SF2 file of a candidate folder).
    - The default instrument id of every part, and the built-in General MIDI
      mapping that stands in for "mapa.json" when a General MIDI bank without
      one is loaded.

    Pure functions of the file system, the environment and constant tables;
    any thread.
*/
#include <juce_core/juce_core.h>

#include <array>
#include <map>

namespace sandrel
{

class SF2File;

/** Local application data / "Gravello" / "Bancos": where downloaded banks are installed. */
juce::File getBankBaseFolder();

/** The installed downloaded bank folder to use (marked ".instalado"), or an empty File.
    None at all when GRAVELLO_SIN_DESCARGADOS is set to a non-empty value. */
juce::File findInstalledBankFolder();

/** The candidate folders of the default-bank search, in search order. */
juce::Array<juce::File> defaultBankCandidateFolders();

/** The bank the sample player loads at construction; an empty File when none is found. */
juce::File findDefaultBankFile();

/** The default instrument id of each part 0..35. */
extern const std::array<int, 36> defaultInstrumentIds;

/** The built-in stand-in for "mapa.json" of a General MIDI bank. */
struct GeneralMidiMapping
{
    std::map<int, int> instruments;      // instrument id -> preset index
    std::map<juce::String, int> perPart; // "part:id" -> preset index
};

/** True for an SF2 bank whose bank 0 holds the melodic General MIDI programs. */
bool isGeneralMidiBank(const SF2File& bank);

/** Every instrument id resolved to the bank's preset of its General MIDI program (bank 0,
    percussion: the drum kit, bank 128). Ids whose program the bank lacks are left out. */
GeneralMidiMapping buildGeneralMidiMapping(const SF2File& bank);

} // namespace sandrel
