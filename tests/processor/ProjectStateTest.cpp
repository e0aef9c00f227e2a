// The project tree: what the writer produces (attribute order, list forms,
// empty project), the full round trip through the host blob, the part-index
// migration tables, the percussion-map rule, the legacy and edge forms of the
// reader, hostile input that must still leave a valid project, and the bank
// path rule.
#include "engine/Catalogues.h"
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/LearnedStyleModel.h"
#include "engine/Metre.h"
#include "processor/NoteCodec.h"
#include "processor/ProjectTree.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <thread>

using namespace daw;
using namespace tessaran;

namespace
{
using Lock = TessaranProcessor::ScopedStateLock;

// Tests that assert concrete preset numbers or a successful bank load need this file.
// FullProjectSurvivesTheHostBlobUnchanged and PresetsAreFoundByNameBeforeNumber skip when it is
// absent, and the bank path test leaves out its positive half, so the rest still runs on a machine
// without it.
const juce::File debianBank("/usr/share/sounds/sf2/TimGM6mb.sf2");

/** The process-wide learned style survives every test of this file unchanged. */
class ProjectState : public ::testing::Test
{
protected:
    // The model is a singleton that outlives every processor a test creates, so its text and its
    // switch are both captured before the test body runs. GoogleTest calls TearDown after a failed
    // ASSERT or a skip as well, so the restore does not depend on the test reaching its end.
    void SetUp() override
    {
        savedModel = engine::LearnedStyleModel::instance().toText();
        savedEnabled = engine::LearnedStyleModel::instance().isEnabled();
    }
    void TearDown() override
    {
        // The text goes back first and the switch last, so the saved switch is what stands at the
        // end, whatever reading the text does to it.
        engine::LearnedStyleModel::instance().fromText(savedModel);
        engine::LearnedStyleModel::instance().setEnabled(savedEnabled);
    }

private:
    std::string savedModel;
    bool savedEnabled = true;
};

// Serves as the equality test for whole projects: two processors count as equal when this text is
// equal. An invalid tree gives an empty string. A value the writer leaves out cannot show up here,
// which is why the round-trip test also compares fields one by one.
juce::String xmlOf(const TessaranProcessor& p)
{
    auto xml = p.writeProjectTree().createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

// Wraps the text in the same binary form a host stores. Text that does not parse yields an empty
// block instead of an error, so a caller has to check the size to tell a typing slip in a fixture
// from input the processor refused.
juce::MemoryBlock blobOf(const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    if (auto xml = juce::parseXML(xmlText))
        juce::AudioProcessor::copyXmlToBinary(*xml, blob);
    return blob;
}

// Must return void because ASSERT_GT expands to a plain return. That return leaves only this
// helper: after a malformed fixture the calling test goes on with the processor unloaded and is
// already marked as failed.
void loadText(TessaranProcessor& p, const juce::String& xmlText)
{
    const auto blob = blobOf(xmlText);
    ASSERT_GT(blob.getSize(), 0u) << xmlText;
    p.setStateInformation(blob.getData(), (int) blob.getSize());
}

/** A project tree with the given root attributes and children (XML fragments). */
juce::String project(const juce::String& attributes, const juce::String& children = {})
{
    // Both fragments are inserted verbatim, so callers must write them as valid XML with special
    // characters already escaped. For example, partesVersion="4" without children gives a root
    // element holding that one attribute and no content.
    return "<TessaranProject " + attributes + ">" + children + "</TessaranProject>";
}

// Sets five fields by name and leaves any others at their defaults. The part is a field of the
// note itself, separate from the list the note is stored in, so callers have to keep the two in
// step.
engine::Note note(int pitch, int start, int duration, int velocity, int part)
{
    engine::Note n;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    n.velocity = velocity;
    n.part = part;
    return n;
}

engine::CcEvent cc(int tick, int controller, int value, int part)
{
    engine::CcEvent e;
    e.tick = tick;
    e.controller = controller;
    e.value = value;
    e.part = part;
    return e;
}

// Starts from the empty score, which has one list for each of the 36 parts, and replaces the
// listed ones. The part number is used as an index without a check and must lie in 0..35. If a
// part is given twice, the later list replaces the earlier one.
engine::Score scoreWith(std::initializer_list<std::pair<int, engine::NoteList>> parts)
{
    auto s = engine::makeEmptyScore();
    for (const auto& [part, notes] : parts)
        s[(size_t) part] = notes;
    return s;
}

/** Every setting of a project, with every list holding something. */
void populate(TessaranProcessor& p, bool withBank)
{
    // Held for the whole fill, so another thread that takes the same lock cannot meet a
    // half-filled project. A failed bank load returns from here early and leaves the remaining
    // settings untouched.
    const Lock lock(p.stateLock);
    if (withBank)
    {
        // The bank comes first because the preset numbers 40 and 41 assigned at the end of this
        // function refer to its contents.
        ASSERT_TRUE(p.sampler.loadBank(debianBank));
    }

    p.generationSettings.style = 7;
    p.generationSettings.structure = 2;
    p.generationSettings.textureTarget = 1;
    p.generationSettings.autoInstruments = false;
    p.midiInputTrack = 12;
    p.sampler.reverbMix = 0.25f;
    // The gain of 1.5 and the release scale of 0.8 differ from the 1.0 that the hostile-input test
    // expects as the default of both, so an attribute lost on the way would change the result. The
    // release scale travels in the root attribute "articulation", which is not the articulation of
    // a single part.
    p.sampler.masterGain = 1.5f;
    p.sampler.releaseScale = 0.8f;
    // Mixes a line break, non-ASCII letters, quotes, angle brackets and an ampersand, all of which
    // must come back unchanged from an XML attribute.
    p.report = "Informe: Do \xe2\x80\x93 Sol\n\xc3\x81rea \"1\" <2> & 3";
    p.generationSettings.learn = false;
    p.generationSettings.useImported = false;
    p.generationSettings.tempo = 96;
    p.generationSettings.key = 9;
    p.generationSettings.fullOrchestra = false;

    p.editorSettings.pestana = 3;
    p.editorSettings.ancho = 900;
    p.editorSettings.alto = 700;
    p.editorSettings.pista = 5;
    p.editorSettings.parteBounce = 30;
    p.editorSettings.tonica = 7;
    p.editorSettings.escala = 4;
    p.editorSettings.frase = 8;
    p.editorSettings.densidad = 3;
    p.editorSettings.aleatoriedad = 0.25;
    p.editorSettings.pasosSaltos = 0.5;

    auto& b = p.bounceSettings;
    b.bounceSplit = true;
    b.bounceLead = 12;
    b.bounceDur = 30;
    b.bounceAllowed[3] = 7;
    b.bounceAllowed[30] = 1;
    b.bounceTechs[2][2].note = 40;
    // Note 0 is a real note here and differs from -1, which means no note. Older projects used 0
    // for none, so the writer adds "bounceTechsNota0"; without that flag the reader would turn
    // this entry into -1.
    b.bounceTechs[5][0].note = 0;
    // Each span is a position followed by a technique number that counts from 1, with 0 for none.
    // So { 0, 3 } selects the third technique, index 2 in bounceTechs, from position 0.
    b.bounceSpans[2] = { { 0, 3 }, { 8, 1 } };
    b.bounceSpans[20] = { { 4, 5 } };
    b.bounceOneChannel = true;
    b.bounceVibratoCC = 1;
    b.bounceBendRange = 12;
    b.bounceCapa = true;
    // The balance is written with two decimals and the equaliser with one. The values chosen here
    // fit those digits exactly; something like -3.255 would come back rounded and break the
    // comparison of the two projects.
    b.equilibrio[5] = -3.25;
    b.equilibrio[40] = 1.5;
    b.equilibrioCC7 = true;
    b.rangos[4] = { 40, 80 };
    // -1 leaves that end of the range unset, so a range with an upper limit alone must survive the
    // trip too.
    b.rangos[6] = { -1, 70 };
    b.eq[7] = { 80.0, 250.0, -2.5, 5000.0, 1.5 };
    b.ecualizar = false;
    // These two entries lie at opposite ends of the 60-item map. The reader normalises repeated
    // and out-of-range notes within an instrument, so a value it altered would no longer match the
    // map that was written.
    p.mapaPercusion[0][0] = 35;
    p.mapaPercusion[11][4] = 81;

    // Sections are separated by semicolons and their fields by bars, the second field being the
    // length in bars: 4 + 6 + 4 = 14 here. The three entries of escalasObra below match the three
    // sections.
    p.formEdit = engine::formFromText("A|4|0|1|-1|0|0|0|0|0;B|6|2|2|3|5|100|3|4|1;A|4|0|0|-1|0|0|0|0|0");
    p.escalasObra = { 0, 1, 0 };
    p.formEditActive = true;
    // The edited form of 14 bars is scaled towards 20 to make the form of the generated score. The
    // two differ on purpose, so the round trip can tell whether the score was restored with its
    // own form or with the edited one.
    p.currentForm = engine::scaleFormToBars(p.formEdit, 20);

    p.melody.notes = { note(60, 0, 480, 90, 0), note(62, 480, 480, 80, 0), note(64, 960, 960, 100, 0) };
    p.melody.bars = 4;
    p.melody.scale = 1;
    p.melody.root = 9;
    // Three quarters in a bar instead of four, so a timeline rebuilt without the melody's metre
    // would show a wrong numerator. The resolution is left at its default of 480 ticks, which the
    // expected timelines in the round-trip test rely on.
    p.melody.timeNum = 3;
    p.melody.timeDen = 4;

    p.score = scoreWith({ { 0, { note(48, 0, 960, 70, 0), note(50, 960, 960, 71, 0) } },
                          { 10, { note(72, 120, 60, 127, 10) } },
                          { 24, { note(36, 0, 120, 100, 24) } } });
    p.ccLanes = engine::makeEmptyLanes();
    p.ccLanes[0] = { cc(0, 11, 90, 0), cc(480, 1, 30, 0) };
    // Controller 128 is one above the MIDI controller range and still valid in a lane;
    // expectValidLanes accepts 0..128. A reader that limited controllers to 127 would lose or
    // change this event.
    p.ccLanes[10] = { cc(100, 128, 70, 10) };

    // Scores, lanes, qualities, reports and contexts of the variations are parallel lists: entry i
    // of each describes variation i. All five get two entries here, and a change that adds a
    // variation to one list has to add it to the others.
    p.variationScores = { scoreWith({ { 1, { note(55, 0, 240, 60, 1) } } }),
                          scoreWith({ { 2, { note(57, 10, 20, 30, 2) } }, { 35, { note(81, 0, 10, 90, 35) } } }) };
    p.variationLanes = { engine::makeEmptyLanes(), engine::makeEmptyLanes() };
    p.variationLanes[1][2] = { cc(5, 21, 64, 2) };
    // The two totals differ by 0.0002. Written with three decimals both would read 0.835, so the
    // later comparison within 1e-9 needs at least four decimals in the file.
    p.variationQualities = { engine::ArrangementQuality { 0.8351, 0.5, 0.25, 0.125, 1.0, 0.0, 0.3, 0.6, 0.9 },
                             engine::ArrangementQuality { 0.8349, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8 } };
    p.variationReports = { "Variaci\xc3\xb3n 1", "Variaci\xc3\xb3n 2" };
    p.activeVariation = 1;
    // The first variation was generated on its own form, tempo and sounds; the second's are unknown.
    VariationContext context;
    context.recorded = true;
    // Ties the recorded settings to the exact notes they produced. After the load, the test
    // recomputes the fingerprint from the restored score and expects this same value.
    context.scoreFingerprint = scoreFingerprint(p.variationScores[0]);
    context.form = engine::scaleFormToBars(engine::formPresets()[3], 24);
    context.tempo = 140;
    context.key = 4;
    context.escalasObra = { 0, 5 };
    context.placedImportedCount = 1;
    context.placedImportedParts = { 17 };
    // Each array is filled with one value and then, apart from the presets, changed at a single
    // index. The read-back of partMorphPreset[2] and partGain[5] would therefore notice values
    // that moved to a neighbouring part.
    context.partPreset.fill(3);
    context.partMorphPreset.fill(-1);
    context.partMorphPreset[2] = 9;
    context.partMorphMix.fill(0.0f);
    context.partMorphMix[2] = 0.3f;
    context.partGain.fill(1.0f);
    context.partGain[5] = 1.7f;
    p.variationContexts = { context, VariationContext {} };

    engine::ImportedPart imported;
    imported.name = "Bajo";
    imported.drum = false;
    imported.notes = { note(40, 0, 480, 100, 0) };
    p.importedParts = { imported };

    // Presets and morph targets are set only when a bank is open. Articulation and gain are set in
    // both cases, so the tests that run without a bank still carry some settings for single parts.
    if (withBank)
    {
        p.sampler.setPartPreset(3, 40);
        p.sampler.setPartMorph(3, 41, 0.5f);
        p.sampler.setPartArticulation(3, 2);
        p.sampler.setPartGain(3, 1.25f);
    }
    p.sampler.setPartArticulation(9, 7);
    p.sampler.setPartGain(20, 0.5f);
}

// Both limits are inclusive. NaN and the infinities fail, so a non-finite value counts as out of
// range.
bool between(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

// Checks the limits the reader must enforce whatever the file says. Velocity starts at 1 because a
// MIDI note-on with velocity 0 means note-off, and a duration of at least 1 keeps the end of a
// note after its start.
void expectValidNotes(const engine::NoteList& notes)
{
    for (const auto& n : notes)
    {
        EXPECT_TRUE(n.pitch >= 0 && n.pitch <= 127) << n.pitch;
        EXPECT_TRUE(n.velocity >= 1 && n.velocity <= 127) << n.velocity;
        EXPECT_TRUE(n.start >= 0 && n.start <= projectTree::maxNoteTick) << n.start;
        EXPECT_TRUE(n.duration >= 1 && n.duration <= projectTree::maxNoteTick) << n.duration;
        // The sum is formed in 64 bits so that the check itself cannot overflow. Keeping each end
        // below half of INT_MAX also leaves room for adding two such ticks as int.
        EXPECT_LE((long long) n.start + n.duration, (long long) INT_MAX / 2);
    }
}

// The controller limit is 128 rather than 127, matching the extra controller number the lanes
// accept.
void expectValidLanes(const engine::CcLanes& lanes)
{
    for (const auto& lane : lanes)
        for (const auto& e : lane)
        {
            EXPECT_TRUE(e.value >= 0 && e.value <= 127) << e.value;
            EXPECT_TRUE(e.controller >= 0 && e.controller <= 128) << e.controller;
            EXPECT_TRUE(e.tick >= 0 && e.tick <= projectTree::maxNoteTick) << e.tick;
        }
}

/** Every value of the project inside its range, and a tree that writes back as finite XML. */
void expectValidProject(TessaranProcessor& p)
{
    // Taken here for the whole check, so callers use this function before taking the lock for
    // their own checks. The checks are EXPECT rather than ASSERT, so one run reports every value
    // that is out of range.
    const Lock lock(p.stateLock);
    EXPECT_TRUE(p.generationSettings.style >= 0 && p.generationSettings.style <= 22);
    EXPECT_TRUE(p.generationSettings.structure >= 0 && p.generationSettings.structure <= 6);
    EXPECT_TRUE(p.generationSettings.textureTarget >= -1 && p.generationSettings.textureTarget <= 2);
    EXPECT_TRUE(p.generationSettings.tempo >= 40 && p.generationSettings.tempo <= 240);
    EXPECT_TRUE(p.generationSettings.key >= -1 && p.generationSettings.key <= 11);
    EXPECT_TRUE(p.midiInputTrack >= 0 && p.midiInputTrack <= 35);
    EXPECT_TRUE(p.activeVariation >= -1 && p.activeVariation < (int) p.variationScores.size());
    // Indices 0..64 may be stored, which makes at most 65 variations. Index 65 is refused, as the
    // hostile-input case shows, so a file cannot make the list grow without limit.
    EXPECT_LE(p.variationScores.size(), 65u);

    EXPECT_TRUE(p.melody.ppq >= 1 && p.melody.ppq <= 32767) << p.melody.ppq;
    EXPECT_TRUE(p.melody.bars >= 0 && p.melody.bars <= engine::maxMelodyBars);
    EXPECT_TRUE(p.melody.beats >= 1 && p.melody.beats <= projectTree::maxMelodyBeats);
    EXPECT_TRUE(p.melody.timeNum >= 1 && p.melody.timeNum <= 32);
    EXPECT_TRUE(p.melody.timeDen >= 1 && p.melody.timeDen <= 32);
    EXPECT_TRUE(p.melody.root >= -1 && p.melody.root <= 11);
    expectValidNotes(p.melody.notes);

    // The score and the lanes keep exactly one list per part, even when the file named few parts
    // or wrong ones. Code that indexes them by part depends on this size.
    EXPECT_EQ(p.score.size(), 36u);
    EXPECT_EQ(p.ccLanes.size(), 36u);
    for (const auto& list : p.score)
        expectValidNotes(list);
    expectValidLanes(p.ccLanes);
    for (const auto& imported : p.importedParts)
        expectValidNotes(imported.notes);
    for (const auto& s : p.variationScores)
    {
        EXPECT_EQ(s.size(), 36u);
        for (const auto& list : s)
            expectValidNotes(list);
    }
    for (const auto& lanes : p.variationLanes)
        expectValidLanes(lanes);
    for (const auto& q : p.variationQualities)
        for (double v : { q.total, q.claridad, q.densidad, q.equilibrioRegistro, q.cobertura, q.articulacion, q.desarrollo,
                          q.polifonia, q.familias })
            EXPECT_TRUE(between(v, 0.0, 1.0)) << v;

    EXPECT_TRUE(between(p.sampler.reverbMix.load(), 0.0, 1.0));
    EXPECT_TRUE(between(p.sampler.masterGain.load(), 0.0, 2.0));
    EXPECT_TRUE(between(p.sampler.releaseScale.load(), 0.2, 2.0));
    EXPECT_TRUE(between(p.editorSettings.aleatoriedad, 0.0, 1.0));
    EXPECT_TRUE(between(p.editorSettings.pasosSaltos, 0.0, 1.0));
    for (int part = 0; part < 36; ++part)
    {
        EXPECT_TRUE(between(p.sampler.getPartGain(part), 0.0, 2.0));
        EXPECT_TRUE(between(p.sampler.getPartMorphMix(part), 0.0, 1.0));
    }
    EXPECT_EQ(p.bounceSettings.equilibrio.size(), 108u);
    for (double db : p.bounceSettings.equilibrio)
        EXPECT_TRUE(between(db, -24.0, 24.0));
    for (const auto& e : p.bounceSettings.eq)
        EXPECT_TRUE(between(e.pasoAlto, 0, 2000) && between(e.cuerpoDb, -6, 6) && between(e.brilloDb, -6, 6));

    const auto text = xmlOf(p);
    EXPECT_FALSE(text.containsIgnoreCase("nan")) << text;
    // "nan" is searched anywhere in the text, but "inf" only directly before a closing quote,
    // because ordinary words can contain those letters; the report text in populate begins with
    // "Informe".
    EXPECT_FALSE(text.containsIgnoreCase("inf\""));
    EXPECT_NE(juce::parseXML(text), nullptr);
}

// Works on any element, not just the root, and is used for the window, melody and part elements
// too. It returns the names in the order they are stored, so comparing two lists also compares
// their order.
juce::StringArray rootAttributeNames(const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add(tree.getPropertyName(i).toString());
    return names;
}
} // namespace

//==============================================================================
TEST_F(ProjectState, NewProjectWritesItsElementsAndAttributesInOrder)
{
    TessaranProcessor p;
    const auto tree = p.writeProjectTree();
    EXPECT_TRUE(tree.hasType("TessaranProject"));

    // The comparison is exact in order and spelling, so a new attribute has to be entered here at
    // the place where the writer sets it. "formObra" is missing because a project without a
    // generated score has no form of its own to store.
    const juce::StringArray expected { "partesVersion",
                                       "mapaPercusion",
                                       "style",
                                       "structure",
                                       "textureTarget",
                                       "autoInstruments",
                                       "midiInputTrack",
                                       "reverbMix",
                                       "masterGain",
                                       "articulation",
                                       "report",
                                       "learn",
                                       "useImported",
                                       "tempo",
                                       "key",
                                       "fullOrchestra",
                                       "activeVariation",
                                       "banco",
                                       "adaptive",
                                       "bounceSplit",
                                       "bounceLead",
                                       "bounceDur",
                                       "bounceAllowed",
                                       "bounceOneChannel",
                                       "bounceVibratoCC",
                                       "bounceBendRange",
                                       "bounceCapa",
                                       "equilibrio",
                                       "equilibrioCC7",
                                       "rangos",
                                       "eq",
                                       "ecualizar",
                                       "bounceTechs",
                                       "bounceTechsNota0",
                                       "bounceSpans",
                                       "formEdit",
                                       "escalasObra",
                                       "formEditActive" };
    EXPECT_EQ(rootAttributeNames(tree), expected);

    // Children: Ventana, Melody without notes, 36 parts without notes, nothing else.
    ASSERT_EQ(tree.getNumChildren(), 38);
    EXPECT_TRUE(tree.getChild(0).hasType("Ventana"));
    EXPECT_EQ(rootAttributeNames(tree.getChild(0)),
              juce::StringArray({ "pestana", "ancho", "alto", "pista", "parteBounce", "tonica", "escala", "frase", "densidad",
                                  "aleatoriedad", "pasosSaltos" }));
    const auto melody = tree.getChild(1);
    EXPECT_TRUE(melody.hasType("Melody"));
    EXPECT_EQ(rootAttributeNames(melody), juce::StringArray({ "ppq", "beats", "bars", "scale", "root", "timeNum", "timeDen" }));
    // The window and the melody occupy children 0 and 1, so part k is child 2 + k, and 2 + 36
    // gives the 38 children counted above.
    for (int k = 0; k < 36; ++k)
    {
        const auto part = tree.getChild(2 + k);
        EXPECT_TRUE(part.hasType("Part"));
        EXPECT_EQ((int) part["index"], k);
        EXPECT_EQ(rootAttributeNames(part), juce::StringArray({ "index", "name", "preset", "morphB", "presetName", "morphName",
                                                                "morphMix", "articulation", "gain" }));
    }

    EXPECT_EQ((int) tree["partesVersion"], 4);
    // A list with nothing to store is written as an empty attribute rather than left out, so the
    // set of root attributes stays the same for such lists.
    EXPECT_EQ(tree["equilibrio"].toString(), "");
    EXPECT_EQ(tree["rangos"].toString(), "");
    EXPECT_EQ(tree["eq"].toString(), "");
    EXPECT_EQ(tree["bounceSpans"].toString(), "");
    EXPECT_TRUE((bool) tree["bounceTechsNota0"]);
    // Each part appears as part:mask. A mask of 255 has all eight bits set, which is the state of
    // a part that nobody has restricted.
    EXPECT_TRUE(tree["bounceAllowed"].toString().startsWith("0:255,1:255,"));
    EXPECT_TRUE(tree["bounceAllowed"].toString().endsWith(",35:255"));
    EXPECT_EQ(tree.getChild(2)["name"].toString(), trString(engine::partName(0).c_str()));

    // The percussion map is one flat list of instrument/stroke=note items. Checking the count and
    // both ends fixes the order in which instruments and strokes are written.
    juce::StringArray mapItems;
    mapItems.addTokens(tree["mapaPercusion"].toString(), ",", "");
    ASSERT_EQ(mapItems.size(), 60);
    EXPECT_EQ(mapItems[0], "Bass Drum/Golpe directo=36");
    EXPECT_EQ(mapItems[59], "Tam Tam/Redoble=73");
}

TEST_F(ProjectState, ListFormsOfTheWriter)
{
    TessaranProcessor p;
    {
        const Lock lock(p.stateLock);
        auto& b = p.bounceSettings;
        b.equilibrio[3] = -1.5;
        // An entry is left out when its value is zero, not when its text would be. NaN and 0.004
        // both count as set and are written as 0.00, while the untouched entries do not appear at
        // all.
        b.equilibrio[7] = std::numeric_limits<double>::quiet_NaN();
        b.equilibrio[107] = 0.004;
        b.rangos[2] = { 40, -1 };
        // Written with one decimal, so -2.25 becomes -2.3: the half is rounded away from zero. One
        // gain other than zero is enough for the whole band to be stored, including its zero
        // fields.
        b.eq[5] = { 0.0, 300.0, -2.25, 0.0, 0.0 };
        b.eq[6] = { 0.0, 300.0, 0.0, 5000.0, 0.0 }; // gains and high-pass 0: not written
        b.bounceTechs.assign(36, {});
        // Semicolon, comma and tab separate the items of this list, so inside a name they must
        // turn into blanks or the reader would split the name. Quotes become blanks as well and
        // the ends are trimmed: " Stacc 'x' " ends as "Stacc  x" with two inner blanks.
        b.bounceTechs[4] = { { "Pizz;arco", 30 }, { "Con\tSordino", -1 }, { " Stacc 'x' ", 0 } };
        // The middle span has technique 0, meaning none, and is dropped. The other two of part 1
        // are written as 1:2:1 and 1:6:4, in the order part, position, technique.
        b.bounceSpans[1] = { { 2, 1 }, { 5, 0 }, { 6, 4 } };
        b.bounceSpans[3] = { { 0, 2 } };
        p.escalasObra = { 3, 0, 12 };
        p.editorSettings.aleatoriedad = std::numeric_limits<double>::infinity();
    }
    const auto tree = p.writeProjectTree();
    EXPECT_EQ(tree["equilibrio"].toString(), "3:-1.50,7:0.00,107:0.00");
    EXPECT_EQ(tree["rangos"].toString(), "2:40:-1");
    EXPECT_EQ(tree["eq"].toString(), "5:0.0:300.0:-2.3:0.0:0.0");
    EXPECT_EQ(tree["bounceTechs"].toString(), "4:Pizz arco\t30,Con Sordino\t-1,Stacc  x\t0");
    EXPECT_EQ(tree["bounceSpans"].toString(), "1:2:1;1:6:4;3:0:2");
    EXPECT_EQ(tree["escalasObra"].toString(), "3,0,12");
    EXPECT_DOUBLE_EQ((double) tree.getChild(0)["aleatoriedad"], 0.5); // never a non-finite number

    // A negative value that rounds to zero loses its sign, so "-0.00" does not appear in a file.
    // Digits are not grouped in thousands, as -1234.6 shows.
    EXPECT_EQ(projectTree::fixedDecimal(-0.004, 2), "0.00");
    EXPECT_EQ(projectTree::fixedDecimal(0.8351, 6), "0.835100");
    EXPECT_EQ(projectTree::fixedDecimal(-1234.56, 1), "-1234.6");
}

TEST_F(ProjectState, FullProjectSurvivesTheHostBlobUnchanged)
{
    if (! debianBank.existsAsFile())
        GTEST_SKIP() << "no " << debianBank.getFullPathName();

    TessaranProcessor first;
    populate(first, true);
    const auto written = xmlOf(first);
    // A generated score stores its form last among the root attributes.
    EXPECT_EQ(rootAttributeNames(first.writeProjectTree()).strings.getLast(), "formObra");

    juce::MemoryBlock blob;
    first.getStateInformation(blob);
    // Asking for the state also keeps the tree it was made from in lastStateTree. It must match a
    // tree written afresh, which shows that saving did not change the project.
    EXPECT_TRUE(first.lastStateTree.isEquivalentTo(first.writeProjectTree()));

    // A separate processor, so nothing of the first can leak into the result except through the
    // blob. Equal text proves that everything the writer stores was read; the checks below compare
    // the values themselves.
    TessaranProcessor second;
    second.setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_EQ(xmlOf(second), written);

    // Values behind the text, read back.
    const Lock lock(second.stateLock);
    EXPECT_EQ(second.sampler.getBankPath(), debianBank);
    EXPECT_EQ(second.sampler.getPartPreset(3), 40);
    EXPECT_EQ(second.sampler.getPartMorphPreset(3), 41);
    EXPECT_FLOAT_EQ(second.sampler.getPartMorphMix(3), 0.5f);
    EXPECT_EQ(second.sampler.getPartArticulation(9), 7);
    EXPECT_FLOAT_EQ(second.sampler.getPartGain(20), 0.5f);
    EXPECT_FLOAT_EQ(second.sampler.masterGain.load(), 1.5f);
    EXPECT_EQ(second.report, first.report);
    EXPECT_EQ(second.melody.notes, first.melody.notes);
    EXPECT_EQ(second.score, first.score);
    EXPECT_EQ(second.ccLanes, first.ccLanes);
    EXPECT_EQ(second.variationScores, first.variationScores);
    EXPECT_EQ(second.variationLanes, first.variationLanes);
    EXPECT_EQ(second.variationReports, first.variationReports);
    EXPECT_NEAR(second.variationQualities[1].total, 0.8349, 1e-9);
    // The quality shown for the project is not taken from the first entry: with activeVariation 1
    // it must be the second one's 0.8349 and not 0.8351.
    EXPECT_NEAR(second.quality.total, 0.8349, 1e-9); // the active variation's
    EXPECT_EQ(second.bounceSettings.bounceTechs, first.bounceSettings.bounceTechs);
    EXPECT_EQ(second.bounceSettings.bounceSpans, first.bounceSettings.bounceSpans);
    EXPECT_EQ(second.bounceSettings.eq, first.bounceSettings.eq);
    EXPECT_EQ(second.mapaPercusion, first.mapaPercusion);
    EXPECT_FALSE(second.percussionMapRejected);
    EXPECT_EQ(second.importedParts.size(), 1u);
    EXPECT_EQ(second.activeVariation, 1);

    // The score plays on the form it was generated on, not on the edited or preset form.
    EXPECT_EQ(engine::formToText(second.currentForm), engine::formToText(first.currentForm));
    // Rebuilds the timeline from the values set in populate: tempo 96, metre 3/4, 480 ticks to the
    // quarter and key 9. A load has to reconstruct the timeline from the stored form, and here it
    // is compared by end tick and number of entries.
    const auto expected = engine::buildFormTimeline(first.currentForm, 96, 3, 4, 480, 9, true);
    EXPECT_EQ(second.timeline.endTick(), expected.endTick());
    ASSERT_EQ(second.timeline.entries.size(), expected.entries.size());
    EXPECT_EQ(second.timeline.entries[0].numerator, 3);

    // The first variation keeps the settings it was generated with, and its timeline follows them.
    ASSERT_EQ(second.variationContexts.size(), 2u);
    const auto& c = second.variationContexts[0];
    EXPECT_TRUE(c.recorded);
    EXPECT_EQ(c.scoreFingerprint, scoreFingerprint(second.variationScores[0]));
    EXPECT_EQ(engine::formToText(c.form), engine::formToText(first.variationContexts[0].form));
    EXPECT_EQ(c.tempo, 140);
    EXPECT_EQ(c.placedImportedParts, (std::vector<int> { 17 }));
    EXPECT_EQ(c.partMorphPreset[2], 9);
    EXPECT_FLOAT_EQ(c.partGain[5], 1.7f);
    // The timeline of a variation uses its own form, tempo 140 and key 4, but the metre and
    // resolution of the shared melody. With the project's tempo and key in their place, the
    // variation would play on the wrong settings.
    EXPECT_EQ(c.timeline.endTick(), engine::buildFormTimeline(c.form, 140, 3, 4, 480, 4, true).endTick());
    EXPECT_FALSE(second.variationContexts[1].recorded);
}

TEST_F(ProjectState, ALoadClearsTheUndoHistoryAndTheABCopies)
{
    TessaranProcessor p;
    {
        const Lock lock(p.stateLock);
        // The entries are empty and the size is an arbitrary figure. What matters is that each
        // field differs from its cleared state, so a load that forgets one of them is noticed.
        p.undoSnapshots.resize(3);
        p.undoTotalSize = 1000;
        p.undoLastLabel = "generación";
        p.abPair.a.score = scoreWith({ { 0, { note(60, 0, 10, 10, 0) } } });
        p.abPair.b.report = "B";
        p.abPair.hasA = true;
        p.abPair.showingA = true;
    }
    // A root with nothing but its version is still a valid project, so it must replace the old one
    // completely. Keeping the undo steps would let the user step back into a different project.
    loadText(p, project("partesVersion=\"4\""));
    const Lock lock(p.stateLock);
    EXPECT_TRUE(p.undoSnapshots.empty());
    EXPECT_EQ(p.undoTotalSize, 0);
    EXPECT_TRUE(p.undoLastLabel.isEmpty());
    // Cleared means no part lists at all, unlike an empty score, which still has 36 lists.
    EXPECT_TRUE(p.abPair.a.score.empty());
    EXPECT_TRUE(p.abPair.b.report.empty());
    EXPECT_FALSE(p.abPair.hasA);
    EXPECT_FALSE(p.abPair.showingA);
}

//==============================================================================
TEST(ProjectTreeMigration, PartIndexTablesOfTheFourOlderLayouts)
{
    // Row v belongs to layout version v. The position in a row is the old part index and the value
    // is the new one. The rows hold 24, 25, 29 and 31 parts. In the first row both 9 and 20 lead
    // to 9, so the mapping cannot be reversed.
    const std::vector<std::vector<int>> tables = {
        { 0, 1, 2, 3, 4, 5, 6, 8, 24, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 9, 21, 22, 23 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 24, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 30, 34 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 30, 34, 35, 33 },
    };
    for (int version = 0; version < 4; ++version)
    {
        const auto& table = tables[(size_t) version];
        for (int old = 0; old < (int) table.size(); ++old)
            EXPECT_EQ(projectTree::migratePartIndex(old, version), table[(size_t) old]) << version << " " << old;
        // An index outside the table comes back unchanged instead of being clamped. With version 0
        // the table ends at 23, so 24 stays 24; -1 and 40 stay as they are, and range checks
        // remain the caller's task.
        EXPECT_EQ(projectTree::migratePartIndex((int) table.size(), version), (int) table.size());
        EXPECT_EQ(projectTree::migratePartIndex(40, version), 40);
        EXPECT_EQ(projectTree::migratePartIndex(-1, version), -1);
    }
    EXPECT_EQ(projectTree::migratePartIndex(8, -3), 24); // negative versions use the 24-part table
    // From version 4 on the indices are already current. A higher version is treated alike, so a
    // project from a later layout is not shifted a second time.
    for (int version : { 4, 5 })
        for (int index : { 0, 8, 26, 35 })
            EXPECT_EQ(projectTree::migratePartIndex(index, version), index);
}

TEST_F(ProjectState, PercussionMapIsUsedWholeOrNotAtAll)
{
    const auto defaultMap = defaultMapaPercusion();
    const auto validText = projectTree::mapaPercusionToText(defaultMap);
    MapaPercusion custom = defaultMap;
    // One note differs from the default, so a custom map that was accepted can be told apart from
    // a fallback to the default map.
    custom[1][2] = 99;
    const auto customText = projectTree::mapaPercusionToText(custom);

    MapaPercusion duplicated = defaultMap;
    duplicated[0][1] = duplicated[0][0]; // the same note twice in one instrument
    MapaPercusion outOfRange = defaultMap;
    outOfRange[3][3] = 200;

    struct Case
    {
        const char* what;
        juce::String attributes;
        bool rejected;
        MapaPercusion expected;
    };
    // Cutting at the last comma removes exactly one item, leaving 59 that are each valid. The
    // refusal therefore rests on the count alone, as it does for 61 items.
    const auto lastItemRemoved = customText.upToLastOccurrenceOf(",", false, false);
    // The flag separates three outcomes. An absent or empty map gives the default without a
    // complaint, a malformed one or one not stored with version 4 gives the default and sets the
    // flag, and a complete map with bad note numbers is accepted and normalised. Thus the note 200
    // returns to its default without setting the flag.
    const Case cases[] = {
        { "valid", "partesVersion=\"4\" mapaPercusion=\"" + customText + "\"", false, custom },
        { "absent", "partesVersion=\"4\"", false, defaultMap },
        { "empty", "partesVersion=\"4\" mapaPercusion=\"\"", false, defaultMap },
        { "59 items", "partesVersion=\"4\" mapaPercusion=\"" + lastItemRemoved + "\"", true, defaultMap },
        { "61 items", "partesVersion=\"4\" mapaPercusion=\"" + customText + ",Snare/Redoble=40\"", true, defaultMap },
        { "unknown instrument", "partesVersion=\"4\" mapaPercusion=\"" + customText.replace("Tom2/", "Tom3/") + "\"", true,
          defaultMap },
        { "case differs", "partesVersion=\"4\" mapaPercusion=\"" + customText.replace("Snare/", "snare/") + "\"", true,
          defaultMap },
        { "item without =", "partesVersion=\"4\" mapaPercusion=\"" + customText.replace("Ride/Redoble=", "Ride/Redoble") + "\"",
          true, defaultMap },
        { "version 3", "partesVersion=\"3\" mapaPercusion=\"" + customText + "\"", true, defaultMap },
        { "no version", "mapaPercusion=\"" + validText + "\"", true, defaultMap },
        { "duplicate notes normalised",
          "partesVersion=\"4\" mapaPercusion=\"" + projectTree::mapaPercusionToText(duplicated) + "\"", false,
          normaliseMapaPercusion(duplicated) },
        { "out of range normalised", "partesVersion=\"4\" mapaPercusion=\"" + projectTree::mapaPercusionToText(outOfRange) + "\"",
          false, defaultMap },
        { "blanks around fields",
          "partesVersion=\"4\" mapaPercusion=\""
              + customText.replace("Bass Drum/Golpe directo=36", " Bass Drum / Golpe directo = 36") + "\"",
          false, custom },
    };
    for (const auto& c : cases)
    {
        TessaranProcessor p;
        {
            const Lock lock(p.stateLock);
            p.mapaPercusion[5][0] = 1; // something else than the default before the load
            // The flag starts as the opposite of the expected result, and the map starts with a
            // foreign note. A load that leaves either of them alone fails in every case.
            p.percussionMapRejected = ! c.rejected;
        }
        loadText(p, project(c.attributes));
        const Lock lock(p.stateLock);
        EXPECT_EQ(p.percussionMapRejected, c.rejected) << c.what;
        EXPECT_EQ(p.mapaPercusion, c.expected) << c.what;
    }
}

TEST_F(ProjectState, LegacyAndEdgeFormsOfTheReader)
{
    // Positional masks of the 24-part layout (no version): parts 7, 10 and 25..35 keep 255.
    {
        TessaranProcessor p;
        // Mask j + 1 stands at old index j, so each value found after the load tells where it came
        // from. Old 9 puts 10 into part 9 and old 20 then replaces it with 21: on a collision the
        // later item wins.
        juce::StringArray masks;
        for (int j = 0; j < 24; ++j)
            masks.add(juce::String(j + 1));
        loadText(p, project("bounceAllowed=\"" + masks.joinIntoString(",") + "\""));
        const auto& allowed = p.bounceSettings.bounceAllowed;
        EXPECT_EQ(allowed[0], 1);
        EXPECT_EQ(allowed[8], 8);  // old 7
        EXPECT_EQ(allowed[24], 9); // old 8
        EXPECT_EQ(allowed[9], 21); // old 9, then old 20 maps to 9 as well
        EXPECT_EQ(allowed[23], 24);
        for (int part : { 7, 10, 25, 30, 35 })
            EXPECT_EQ(allowed[(size_t) part], 255) << part;
    }
    // Keyed masks, technique notes with and without note 0, spans through the position map.
    {
        TessaranProcessor p;
        // The reference &#9; is the tab between a technique name and its note. Of the ranges,
        // 60:48 is refused because the low end lies above the high end and 10:20:30 because it has
        // a field too many, while 50:50 is a valid range of one note. Part 30 is expected to take
        // no range, although 40:50 is well ordered.
        loadText(p, project("partesVersion=\"4\" bounceAllowed=\"3:7,4:15\" bounceTechsNota0=\"1\" "
                            "bounceTechs=\"2:Legato&#9;30,Pizzicato&#9;0,Mute&#9;50;6:Pizz&#9;0\" "
                            "bounceSpans=\"2:4:3;2:1:2;2:1:1;2:0:9;x:1:1\" "
                            "rangos=\"5:60:48,30:40:50,7:-1:48,8:10:20:30,9:50:50\""));
        const auto& b = p.bounceSettings;
        EXPECT_EQ(b.bounceAllowed[3], 7);
        EXPECT_EQ(b.bounceAllowed[4], 15);
        EXPECT_EQ(b.bounceAllowed[5], 255);
        // Three techniques are stored, yet the list has five entries: the reader matches stored
        // names to fixed slots and leaves the others in place. Legato goes to slot 0, Pizzicato to
        // 2 and Mute to 4, and the short name Pizz also finds slot 2.
        ASSERT_EQ(b.bounceTechs[2].size(), 5u);
        EXPECT_EQ(b.bounceTechs[2][0].note, 30);
        EXPECT_EQ(b.bounceTechs[2][2].note, 0);
        EXPECT_EQ(b.bounceTechs[2][4].note, 50);
        EXPECT_EQ(b.bounceTechs[6][2].note, 0);
        // Stored technique 3 (Mute) is Con Sordino, 2 is Pizzicato, 1 Legato; 9 is none and dropped.
        const TramoList spans { { 1, 3 }, { 1, 1 }, { 4, 5 } };
        // Span numbers refer to the stored list and are translated to the fixed slots. In 2:4:3
        // the third stored name is Mute, slot 4, so the number becomes 5. The result is ordered by
        // position, and the two spans at position 1 keep their order in the text: 2 becomes 3 and
        // comes first, then 1 stays 1.
        EXPECT_EQ(b.bounceSpans[2], spans);
        EXPECT_EQ(b.rangos[5], (Rango { -1, -1 }));
        EXPECT_EQ(b.rangos[7], (Rango { -1, 48 }));
        EXPECT_EQ(b.rangos[8], (Rango { -1, -1 }));
        EXPECT_EQ(b.rangos[9], (Rango { 50, 50 }));
        EXPECT_EQ(b.rangos[30], (Rango { -1, -1 }));
    }
    // Without "bounceTechsNota0" note 0 means none; legacy "bounceKeys" fill what is left.
    {
        TessaranProcessor p;
        loadText(p, project("partesVersion=\"4\" bounceTechs=\"2:Pizzicato&#9;0\" "
                            "bounceKeys=\"2:2=61,3=62,9=70;1:1=0,5=63\""));
        const auto& techs = p.bounceSettings.bounceTechs;
        EXPECT_EQ(techs[2][2].note, -1);
        // The old key numbers are not slot numbers: key 2 lands in slot 3, key 3 in slot 0 and key
        // 5 in slot 1. Key 9 matches nothing and is ignored, and 1=0 leaves its slot at -1 because
        // note 0 meant none in that format.
        EXPECT_EQ(techs[2][3].note, 61); // staccato
        EXPECT_EQ(techs[2][0].note, 62); // legato
        EXPECT_EQ(techs[1][1].note, 63); // vibrato is a long technique
        EXPECT_EQ(techs[1][0].note, -1);
    }
    // Version 2: a span of old part 26 goes to part 28.
    {
        TessaranProcessor p;
        // The part index inside a list attribute is migrated with the same tables as elsewhere,
        // while the position and technique stay as stored.
        loadText(p, project("partesVersion=\"2\" bounceSpans=\"26:4:1\""));
        EXPECT_EQ(p.bounceSettings.bounceSpans[28], (TramoList { { 4, 1 } }));
        EXPECT_TRUE(p.bounceSettings.bounceSpans[26].empty());
    }
    // Legacy note and event children, a second lane element adding to the first, variations by index.
    {
        TessaranProcessor p;
        // The second melody note has no duration or velocity attribute; both read as 0 and are
        // then raised to 1. The two lane elements for part 4 are merged rather than the second
        // replacing the first.
        loadText(p, project("partesVersion=\"4\" activeVariation=\"9\"",
                            "<Melody ppq=\"240\" root=\"-1\" timeNum=\"3\" timeDen=\"4\">"
                            "<N p=\"60\" s=\"0\" d=\"240\" v=\"90\"/><N p=\"62\" s=\"240\"/></Melody>"
                            "<Part index=\"5\"><N p=\"70\" s=\"10\" d=\"20\" v=\"30\"/></Part>"
                            "<CCs index=\"4\"><E t=\"10\" c=\"11\" v=\"50\"/></CCs>"
                            "<CCs index=\"4\" data=\"4AEAC1o=\"/>"
                            "<Variacion index=\"3\" score=\"1,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5\">"
                            "<VParte index=\"2\" notes=\"PGTgAQAA8AAAAA==\"/></Variacion>"
                            "<ImportedPart name=\"vacio\"/>"));
        const Lock lock(p.stateLock);
        ASSERT_EQ(p.melody.notes.size(), 2u);
        EXPECT_EQ(p.melody.notes[1].pitch, 62);
        EXPECT_EQ(p.melody.notes[1].duration, 1); // raised from 0
        EXPECT_EQ(p.melody.notes[1].velocity, 1); // raised from 0
        EXPECT_EQ(p.melody.root, -1);
        EXPECT_EQ(p.melody.bars, 4);
        EXPECT_EQ(p.score[5], (engine::NoteList { note(70, 10, 20, 30, 5) }));
        EXPECT_EQ(p.ccLanes[4], (engine::CcLane { cc(10, 11, 50, 4), cc(480, 11, 90, 4) }));
        // Variation 3 is the only one in the file, but the list is filled up to that index so that
        // positions keep their meaning. Entries 0 to 2 exist and are empty.
        ASSERT_EQ(p.variationScores.size(), 4u);
        EXPECT_TRUE(p.variationScores[0][2].empty());
        EXPECT_EQ(p.variationScores[3][2].size(), 1u);
        EXPECT_DOUBLE_EQ(p.variationQualities[3].total, 1.0);
        // The stored 9 is beyond the last variation and is lowered to index 3.
        EXPECT_EQ(p.activeVariation, 3);
        EXPECT_TRUE(p.importedParts.empty()); // a track without notes is not kept
        // Sections without a metre of their own follow the melody's 3/4.
        ASSERT_FALSE(p.timeline.entries.empty());
        EXPECT_EQ(p.timeline.entries[0].numerator, 3);
        EXPECT_EQ(p.timeline.ppq, 240);
    }
}

TEST_F(ProjectState, AMissingOrEmptyWindowElementReadsAsANewWindow)
{
    // The reader's values for absent window keys are those of a new window's settings.
    const EditorSettings fresh;
    for (const char* children : { "", "<Ventana/>" })
    {
        SCOPED_TRACE(children);
        TessaranProcessor p;
        // The fields are moved to other values first. A reader that skips a missing element, or a
        // missing key inside it, would leave these values of the previous window in place.
        p.editorSettings.pestana = 4;
        p.editorSettings.ancho = 1200;
        p.editorSettings.alto = 900;
        p.editorSettings.pista = 3;
        p.editorSettings.parteBounce = 7;
        p.editorSettings.tonica = 5;
        p.editorSettings.escala = 2;
        p.editorSettings.frase = 8;
        p.editorSettings.densidad = 3;
        p.editorSettings.aleatoriedad = 0.1;
        p.editorSettings.pasosSaltos = 0.2;
        loadText(p, project("partesVersion=\"4\"", children));
        const auto& w = p.editorSettings;
        EXPECT_EQ(w.pestana, fresh.pestana);
        EXPECT_EQ(w.ancho, fresh.ancho);
        EXPECT_EQ(w.alto, fresh.alto);
        EXPECT_EQ(w.pista, fresh.pista);
        EXPECT_EQ(w.parteBounce, fresh.parteBounce);
        EXPECT_EQ(w.tonica, fresh.tonica);
        EXPECT_EQ(w.escala, fresh.escala);
        EXPECT_EQ(w.frase, fresh.frase);
        EXPECT_EQ(w.densidad, fresh.densidad);
        EXPECT_DOUBLE_EQ(w.aleatoriedad, fresh.aleatoriedad);
        EXPECT_DOUBLE_EQ(w.pasosSaltos, fresh.pasosSaltos);
    }
}

TEST_F(ProjectState, PresetsAreFoundByNameBeforeNumber)
{
    if (! debianBank.existsAsFile())
        GTEST_SKIP() << "no " << debianBank.getFullPathName();
    TessaranProcessor p;
    ASSERT_TRUE(p.sampler.loadBank(debianBank));
    // The name is asked from the bank instead of being written into the test. It is placed in the
    // XML unescaped, so it must not contain characters that XML reserves.
    const auto name40 = p.sampler.getPresetName(40);
    ASSERT_TRUE(name40.isNotEmpty());
    // Part 3 carries the number 5 but the name of preset 40, and the name wins. An empty or
    // unknown name falls back to the number. The project names no bank, so the test relies on the
    // bank opened above staying open through the load.
    loadText(p, project("partesVersion=\"4\"",
                        "<Part index=\"3\" preset=\"5\" presetName=\"" + name40
                            + "\"/>"
                              "<Part index=\"4\" preset=\"6\" presetName=\"\"/>"
                              "<Part index=\"6\" preset=\"7\" presetName=\"No such preset\" morphB=\"8\" morphMix=\"0.5\"/>"));
    EXPECT_EQ(p.sampler.getPartPreset(3), 40);
    // The expected value is asked from the sampler, because a stored number may be resolved to
    // another preset that suits the part; the raw 6 would be a wrong expectation in that case.
    EXPECT_EQ(p.sampler.getPartPreset(4), p.sampler.resolvePreset(4, 6));
    EXPECT_EQ(p.sampler.getPartPreset(6), 7);
    EXPECT_EQ(p.sampler.getPartMorphPreset(6), p.sampler.resolvePreset(6, 8));
}

//==============================================================================
TEST_F(ProjectState, HostileInputStillLeavesAValidProject)
{
    const juce::String bigNotes = [] {
        // The first note has a start and duration whose sum overflows int, the second negative
        // ones, and both have velocity 0. The encoder already limits such values, so a negative
        // start has to be patched into the bytes afterwards.
        engine::NoteList notes { note(60, INT_MAX, INT_MAX, 0, 0), note(61, -50, -7, 0, 0) };
        // Records with negative ticks, written by hand past the writer's limits.
        auto block = encodeNotes(notes);
        auto* p = static_cast<juce::uint8*>(block.getData());
        // A record takes 10 bytes and the start sits in four bytes from offset 2, so these are the
        // start bytes of the second record. With all bits set they read as -1 in any byte order.
        p[10 + 2] = 0xFF, p[10 + 3] = 0xFF, p[10 + 4] = 0xFF, p[10 + 5] = 0xFF; // start -1
        return base64Encode(block.getData(), block.getSize());
    }();

    struct Case
    {
        const char* what;
        juce::String xml;
        std::function<void(TessaranProcessor&)> check;
    };
    const Case cases[] = {
        { "NaN and infinity",
          project("reverbMix=\"nan\" masterGain=\"1e999\" articulation=\"-1e999\" equilibrio=\"3:nan,4:1e999\" "
                  "eq=\"2:nan:1e999:nan:-1e999:5\"",
                  "<Ventana aleatoriedad=\"nan\" pasosSaltos=\"1e999\"/>"
                  "<Part index=\"1\" gain=\"nan\" morphMix=\"1e999\" morphB=\"2\"/>"
                  "<Variacion index=\"0\" score=\"nan,1e999,-1e999,0,0,0,0,0,2\"/>"),
          [](TessaranProcessor& p) {
              // A number that is not finite is replaced by the default, while a finite one out of
              // range is moved to the nearest limit. 1e999 overflows to infinity and gives a gain
              // of 1.0 instead of 2.0, whereas the last quality value 2 becomes 1.0. A valid field
              // next to broken ones is kept, as the 5.0 shows.
              EXPECT_FLOAT_EQ(p.sampler.masterGain.load(), 1.0f); // the default, not the clamp
              EXPECT_FLOAT_EQ(p.sampler.releaseScale.load(), 1.0f);
              EXPECT_DOUBLE_EQ(p.editorSettings.pasosSaltos, 0.7);
              EXPECT_DOUBLE_EQ(p.bounceSettings.equilibrio[4], 0.0);
              EXPECT_DOUBLE_EQ(p.bounceSettings.eq[2].cuerpoHz, 0.0);
              EXPECT_DOUBLE_EQ(p.bounceSettings.eq[2].brilloDb, 5.0);
              EXPECT_FLOAT_EQ(p.sampler.getPartGain(1), 1.0f);
              EXPECT_DOUBLE_EQ(p.variationQualities[0].familias, 1.0);
          } },
        { "huge and zero sizes",
          project("tempo=\"99999999999\" key=\"-40\" style=\"-3\" structure=\"77\" midiInputTrack=\"300\" "
                  "textureTarget=\"9\" activeVariation=\"5\"",
                  "<Melody ppq=\"99999999999\" beats=\"-4\" bars=\"100000000\" timeNum=\"0\" timeDen=\"999\" "
                  "scale=\"40\" root=\"27\"/>"),
          [](TessaranProcessor& p) {
              EXPECT_EQ(p.melody.ppq, 32767);
              EXPECT_EQ(p.melody.bars, engine::maxMelodyBars);
              // The root is a pitch class and wraps: 27 mod 12 = 3. The key is limited instead, so
              // -40 becomes -1. The active variation 5 becomes -1 because there is no variation to
              // select.
              EXPECT_EQ(p.melody.root, 3);
              EXPECT_EQ(p.generationSettings.tempo, 240);
              EXPECT_EQ(p.generationSettings.key, -1);
              EXPECT_EQ(p.activeVariation, -1);
          } },
        { "ppq zero", project("", "<Melody ppq=\"0\"/>"), [](TessaranProcessor& p) { EXPECT_EQ(p.melody.ppq, 480); } },
        { "velocity 0 and ticks past any sum",
          project("", "<Melody notes=\"" + bigNotes + "\"/><Part index=\"0\" notes=\"" + bigNotes
                          + "\"/>"
                            "<Variacion index=\"1\"><VParte index=\"0\" notes=\""
                          + bigNotes + "\"/></Variacion>"),
          [](TessaranProcessor& p) {
              ASSERT_EQ(p.score[0].size(), 2u);
              EXPECT_EQ(p.score[0][0].velocity, 1);
              // The first start is cut to the largest tick allowed. The patched start of -1
              // becomes 0, and the negative duration of the second note ends as 1.
              EXPECT_EQ(p.score[0][0].start, projectTree::maxNoteTick);
              EXPECT_EQ(p.score[0][1].start, 0);
              EXPECT_EQ(p.score[0][1].duration, 1);
          } },
        { "controller value 300",
          project("", "<CCs index=\"2\"><E t=\"-5\" c=\"11\" v=\"300\"/><E t=\"99999999999\" c=\"300\" v=\"1\"/></CCs>"
                      "<Variacion index=\"0\"><VCC index=\"1\" data=\"4AEAC/8=\"/></Variacion>"),
          [](TessaranProcessor& p) {
              // The event with controller 300 is dropped, since changing the number would address
              // a different controller. The other event is kept with its value lowered from 300 to
              // 127 and its tick raised from -5 to 0.
              ASSERT_EQ(p.ccLanes[2].size(), 1u);
              EXPECT_EQ(p.ccLanes[2][0].value, 127);
              EXPECT_EQ(p.ccLanes[2][0].tick, 0);
              ASSERT_EQ(p.variationLanes[0][1].size(), 1u);
              EXPECT_EQ(p.variationLanes[0][1][0].value, 127);
          } },
        { "variation index 65",
          project("activeVariation=\"0\"", "<Variacion index=\"65\" report=\"x\"/><Variacion index=\"-1\"/>"),
          [](TessaranProcessor& p) {
              // An index out of range is refused rather than moved to the nearest valid one, which
              // could overwrite a real variation. With no variation left, the stored selection of
              // 0 has nothing to point at and becomes -1.
              EXPECT_TRUE(p.variationScores.empty());
              EXPECT_EQ(p.activeVariation, -1);
          } },
        { "parts outside 0..35 and broken texts",
          project("bounceAllowed=\"40:1,-2:3,:,,\" bounceTechs=\";;:;99:x&#9;1\" bounceSpans=\"1:;:2:3;1:-4:2\" "
                  "escalasObra=\"5\" formEdit=\"||;Z|999|99|9|99|99|999|99|99|9\" formEditActive=\"yes\"",
                  "<Part index=\"36\" notes=\"PGTgAQAA8AAAAA==\"/><CCs index=\"-1\" data=\"4AEAC1o=\"/>"
                  "<Part index=\"2\" notes=\"%%%\"/><Melody notes=\"PGTg\"/>"),
          [](TessaranProcessor& p) {
              // Text that is not valid base64 and a block too short for one record both leave the
              // notes empty. In the form, one section remains from the text, and its 999 bars are
              // lowered to 64.
              EXPECT_TRUE(p.score[2].empty());
              EXPECT_TRUE(p.melody.notes.empty());
              ASSERT_EQ(p.formEdit.sections.size(), 1u);
              EXPECT_EQ(p.formEdit.sections[0].bars, 64);
              EXPECT_TRUE(p.formEditActive);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TessaranProcessor p;
        loadText(p, c.xml);
        // The general range check runs on each case before the specific one and releases the lock
        // again, so the case's own check can run with the lock held below.
        expectValidProject(p);
        const Lock lock(p.stateLock);
        c.check(p);
    }
}

TEST_F(ProjectState, RefusedInputChangesNothing)
{
    TessaranProcessor p;
    // Filled without a bank so that the test runs on any machine. The settings must differ from
    // those in the refused blobs, otherwise a wrongly accepted one would go unnoticed: the style
    // is 7 here and 1 there.
    populate(p, false);
    const auto before = xmlOf(p);

    juce::MemoryBlock goodBlob;
    p.getStateInformation(goodBlob);

    std::vector<std::pair<const char*, juce::MemoryBlock>> blobs;
    blobs.push_back({ "empty", juce::MemoryBlock() });
    blobs.push_back({ "truncated", juce::MemoryBlock(goodBlob.getData(), goodBlob.getSize() / 2) });
    // The two 4-byte integers in front of the text take up 8 bytes, so this block is a complete
    // header with no text behind it.
    blobs.push_back({ "header only", juce::MemoryBlock(goodBlob.getData(), 8) });
    blobs.push_back({ "not a blob", juce::MemoryBlock("<TessaranProject style=\"1\"/>", 28) });
    // This blob is valid in itself and carries well-formed XML. It is the root element's name
    // alone that must cause the refusal.
    blobs.push_back({ "foreign root", blobOf("<RECIPES><RECIPE name=\"x\"/></RECIPES>") });
    // Here the header is right and gives the correct length of 5, but the text is not XML, so the
    // refusal has to come from the parser.
    blobs.push_back({ "plain text", [] {
                         juce::MemoryBlock b;
                         juce::MemoryOutputStream out(b, false);
                         out.writeInt(0x21324356);
                         out.writeInt(5);
                         out.write("hello", 5);
                         return b;
                     }() });
    {
        // A document type with nested entities: never expanded, the blob is refused.
        const juce::String text = "<?xml version=\"1.0\"?><!DOCTYPE TessaranProject [<!ENTITY a \"aaaaaaaaaa\">"
                                  "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                                  "<TessaranProject report=\"&b;\" style=\"1\"/>";
        juce::MemoryBlock b;
        juce::MemoryOutputStream out(b, false);
        out.writeInt(0x21324356);
        // The length includes the terminating zero that is written after the text, since
        // getNumBytesAsUTF8 does not count it.
        out.writeInt((int) text.getNumBytesAsUTF8() + 1);
        out.write(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        // The stream is still alive when the block is copied in the next line. Flushing trims the
        // block to the bytes written, without the spare room the stream reserves while it grows.
        out.flush();
        blobs.push_back({ "document type", b });
    }

    // All blobs go into the same processor one after another, so the project must survive the
    // whole series. The label names the first blob that changed something.
    for (const auto& [what, blob] : blobs)
    {
        p.setStateInformation(blob.getData(), (int) blob.getSize());
        EXPECT_EQ(xmlOf(p), before) << what;
    }
    p.setStateInformation(nullptr, 0);
    EXPECT_EQ(xmlOf(p), before);
}

//==============================================================================
TEST_F(ProjectState, StoredBankPathIsOpenedOnlyWhenItIsABank)
{
    // createTempFile only picks an unused name and creates nothing, so the folder has to be made
    // explicitly.
    const auto folder = juce::File::createTempFile("bankpaths");
    ASSERT_TRUE(folder.createDirectory());
    const auto fifo = folder.getChildFile("bank.sf2");
    // A named pipe with the file ending of a bank. Opening it for reading would block until some
    // process writes to it, so a loader that goes by the ending alone would hang here instead of
    // failing.
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto text = folder.getChildFile("notes.txt");
    ASSERT_TRUE(text.replaceWithText("not a bank"));

    // Besides the pipe, the paths cover a real file that is not a bank, a Windows path, a relative
    // path and an absolute path that does not exist. Each must leave the bank that was set before
    // the load.
    for (const juce::String& path :
         { fifo.getFullPathName(), text.getFullPathName(), juce::String("C:\\Sonidos\\Sonatina_Symphonic_Orchestra.sf2"),
           juce::String("relative/bank.sf2"), juce::String("/no/such/bank.sf2") })
    {
        TessaranProcessor p;
        const auto bankBefore = p.sampler.getBankPath();
        loadText(p, project("banco=\"" + path + "\""));
        EXPECT_EQ(p.sampler.getBankPath(), bankBefore) << path;
    }

    if (debianBank.existsAsFile())
    {
        TessaranProcessor p;
        loadText(p, project("banco=\"" + debianBank.getFullPathName() + "\""));
        EXPECT_EQ(p.sampler.getBankPath(), debianBank);
    }
    folder.deleteRecursively();
}

TEST_F(ProjectState, HostThreadReadsStateWhileTheMessageThreadLoads)
{
    TessaranProcessor source;
    populate(source, false);
    juce::MemoryBlock blob;
    source.getStateInformation(blob);

    TessaranProcessor p;
    std::atomic<bool> done { false };
    std::atomic<int> wellFormed { 0 }, blobs { 0 };
    // Plays the part of a host that saves at any moment. Every block that comes back must parse
    // and have the right root; a tree read in the middle of a load could otherwise give a mixed or
    // broken project. The counters are atomic because both threads use them.
    std::thread host([&] {
        while (! done.load())
        {
            juce::MemoryBlock state;
            p.getStateInformation(state);
            ++blobs;
            if (auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize()))
                if (xml->hasTagName("TessaranProject"))
                    ++wellFormed;
        }
    });
    for (int i = 0; i < 20; ++i)
        p.setStateInformation(blob.getData(), (int) blob.getSize());
    // The flag ends the loop and join waits for the last read to finish. The counters and the
    // project are compared only after that, when no other thread uses them.
    done = true;
    host.join();
    EXPECT_EQ(wellFormed.load(), blobs.load());
    // Loading the same blob twenty times must give the same project as loading it once: nothing
    // may pile up from one load to the next, such as lane events or imported tracks.
    EXPECT_EQ(xmlOf(p), xmlOf(source));
}

TEST_F(ProjectState, NewProjectBlobReadsBackIntoTheSameBlob)
{
    TessaranProcessor p;
    juce::MemoryBlock first, second;
    p.getStateInformation(first);
    // Loads the processor's own blob back into itself. If a default in the reader differed from
    // the value a new project starts with, or a list changed its form on reading, the second block
    // would not be identical byte for byte.
    p.setStateInformation(first.getData(), (int) first.getSize());
    p.getStateInformation(second);
    EXPECT_EQ(first, second);
}

TEST_F(ProjectState, HostThreadReadsStateWhileTheMessageThreadGenerates)
{
    TessaranProcessor p;
    {
        const Lock lock(p.stateLock);
        // Eight notes of 480 ticks, rising in steps of two semitones: 60, 62 and so on to 70, then
        // 60 and 62 again because of the modulo. At 480 ticks to the quarter they fill two bars of
        // four quarters, which is the number of bars set below.
        for (int i = 0; i < 8; ++i)
            p.melody.notes.push_back(note(60 + (i * 2) % 12, i * 480, 480, 90, 0));
        p.melody.bars = 2;
    }
    std::atomic<bool> done { false };
    std::atomic<int> wellFormed { 0 }, blobs { 0 };
    std::thread host([&] {
        while (! done.load())
        {
            juce::MemoryBlock state;
            p.getStateInformation(state);
            ++blobs;
            if (auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize()))
                if (xml->hasTagName("TessaranProject"))
                    ++wellFormed;
        }
    });
    // Generation runs on this thread without the lock being taken here, while the other thread
    // keeps saving. Several seeds give the reads more chances to fall between the steps of
    // replacing a score.
    for (int seed = 1; seed <= 3; ++seed)
        p.runGeneration(seed);
    done = true;
    host.join();
    // Two equal counts of zero would prove nothing, so at least one save must have taken place.
    EXPECT_GT(blobs.load(), 0);
    EXPECT_EQ(wellFormed.load(), blobs.load());
}
