// The Export tab: its pure counts, field rules, span edits and range checks, and
// the real tab on a real processor after a real generation (table rows against
// the track plan and against "orquesta.mid" read back with python3-mido; map
// editors; bounce guide; map file round trip; snapshots).
#include "editor/BounceTexts.h"
#include "editor/BounceView.h"
#include "editor/TessaranEditor.h"

#include "export/NoteNames.h"
#include "translation/Translation.h"

#include "tests/editor/ChildBounds.h"
#include "tests/editor/ViewTestSupport.h"
#include "tests/export/MidoReader.h"
#include "tests/support/EnglishOff.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using namespace daw;

namespace
{
using view_test::dispatchFor;

// Both kinds of note go into the same t.notes list, so a counter has to tell them apart by the
// notes' own values: part notes get pitch 60 and a last value of 1, keyswitches pitch 12 and a
// last value of 0. Part notes are pushed first, which means the list is not in time order when
// both kinds are present.
DawTrack track(const char* name, bool capa, int notes, std::vector<std::string> warnings = {}, int keyswitches = 0)
{
    DawTrack t;
    t.name = name;
    t.capa = capa;
    for (int i = 0; i < notes; ++i)
        t.notes.push_back({ 60, i * 480, 240, 90, 0, 1 });
    for (int i = 0; i < keyswitches; ++i)
        t.notes.push_back({ 12, i * 480, 20, 100, 0, 0 });
    t.warnings = std::move(warnings);
    return t;
}

/** mido reads meta texts as Latin-1: the file's bytes back as a UTF-8 text. */
std::string latin1AsUtf8(const juce::String& name)
{
    // Each character of the Latin-1 reading stands for one byte of the file. For example "í" is
    // stored as the two bytes C3 AD and read as two characters; pushing one byte for each gives
    // "í" back, so the name can be compared with the UTF-8 track name.
    std::string bytes;
    for (auto c : name)
        bytes.push_back(static_cast<char>(c & 0xff));
    return bytes;
}

struct Spanish : ::testing::Test
{
    // Runs before each test of the suite, because the expected texts below are the Spanish ones.
    // TEST_F takes the fixture's name as the suite's name, which is why the alias BounceTexts
    // exists.
    void SetUp() override { setUseEnglish(false); }
    testing_support::EnglishOff english;
};
using BounceTexts = Spanish;
}

TEST_F(BounceTexts, SummaryCountsTable)
{
    using bouncetab::countTracks;
    // Tracks and keyswitches are printed even at zero, while divided parts, layers and warnings
    // are left out when there are none. The flag only adds the channel remark at the end.
    EXPECT_EQ(bouncetab::summaryLine(countTracks({}), false), "0 pistas, 0 keyswitches");
    EXPECT_EQ(bouncetab::summaryLine(countTracks({}), true), "0 pistas, 0 keyswitches, todas por el canal 1");

    // A name with a parenthesis that is no layer counts as divided; layers only as layers;
    // identical warnings of one track count once.
    const std::vector<DawTrack> tracks = {
        track("Violín I (largo)", false, 10, {}, 3),
        track("Violín I (corto)", false, 5, { "fuera de rango", "fuera de rango" }),
        track("Violín I (capa)", true, 4, { "solapes" }),
        track("Flauta", false, 8, { "a", "b" }, 2),
    };
    // Worked through: (largo) and (corto) are the 2 divided tracks, and (capa) is left out of them
    // because its capa flag makes it a layer. Its 4 notes are the layer notes. Warnings are 0 + 1
    // + 1 + 2 = 4, since the repeated text of the second track counts once, and keyswitches are 3
    // + 2 = 5.
    const auto counts = countTracks(tracks);
    EXPECT_EQ(counts.tracks, 4);
    EXPECT_EQ(counts.divided, 2);
    EXPECT_EQ(counts.layers, 1);
    EXPECT_EQ(counts.layerNotes, 4);
    EXPECT_EQ(counts.warnings, 4);
    EXPECT_EQ(counts.keyswitches, 5);
    EXPECT_EQ(bouncetab::summaryLine(counts, false), "4 pistas, 5 keyswitches, 2 divididas, 1 capas con 4 notas, 4 avisos");

    // Besides the first line, the empty line and the one holding only spaces disappear, and no
    // line end is left at the close.
    EXPECT_EQ(bouncetab::headerWithoutFirstLine("12 pistas\n\nNotas: C3 = 60\n   \nVibrato: CC21\n"),
              "Notas: C3 = 60\nVibrato: CC21");
}

TEST_F(BounceTexts, FieldRulesTable)
{
    struct Case
    {
        // The columns hold what each rule gives for the same typed text. The two toggle rules and
        // the lead always find a usable value; the two accepted columns use -1 for a text that
        // must be refused.
        const char* text;
        int vibratoOn, bendOn, accepted127, accepted24, lead;
    };
    // Toggles clamp where typed values are refused: "300" becomes 127 for the vibrato and 24 for
    // the bend, yet is -1 for both limits. "30" fits under 127 but not under 24. Zero, an empty
    // text and a text without a number fall back to 21 and 2 in the toggles and to 1 in the lead,
    // which is held within 1 to 240. " 12x" is read as 12.
    const Case cases[] = {
        { "", 21, 2, -1, -1, 1 },       { "0", 21, 2, -1, -1, 1 },       { "1", 1, 1, 1, 1, 1 },
        { "30", 30, 24, 30, -1, 30 },   { "300", 127, 24, -1, -1, 240 }, { "500", 127, 24, -1, -1, 240 },
        { " 12x", 12, 12, 12, 12, 12 }, { "abc", 21, 2, -1, -1, 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(bouncetab::vibratoForToggle(true, c.text), c.vibratoOn) << c.text;
        EXPECT_EQ(bouncetab::bendForToggle(true, c.text), c.bendOn) << c.text;
        EXPECT_EQ(bouncetab::acceptedFieldValue(c.text, 127), c.accepted127) << c.text;
        EXPECT_EQ(bouncetab::acceptedFieldValue(c.text, 24), c.accepted24) << c.text;
        EXPECT_EQ(bouncetab::leadOrLength(c.text), c.lead) << c.text;
        // Switched off, the setting is 0 whatever the field still holds, so 0 means "off" and
        // can't be a value typed by the user.
        EXPECT_EQ(bouncetab::vibratoForToggle(false, c.text), 0);
        EXPECT_EQ(bouncetab::bendForToggle(false, c.text), 0);
    }
}

TEST_F(BounceTexts, SpanEditsKeepTheListSorted)
{
    TramoList spans;
    EXPECT_EQ(bouncetab::nextSpan(spans), (Tramo { 0, 2 }));
    // The new span starts four bars after the start of the last one, 8 to 12, rather than where
    // that one ends at 11. Bars are stored from 0 and shown from 1, hence bar 9 and bar 13 in the
    // message.
    spans = { { 0, 1 }, { 8, 3 } };
    EXPECT_EQ(bouncetab::nextSpan(spans), (Tramo { 12, 2 })) << "bar 9 -> bar 13";

    // The second span moved before the first: both swap.
    EXPECT_TRUE(bouncetab::editSpan(spans, 1, "1", 3));
    EXPECT_EQ(spans, (TramoList { { 0, 1 }, { 0, 3 } })) << "bar 1 is fromBar 0; stable order";
    // Typing "2" stores fromBar 1, which is below 4, so the edited span moves from row 1 to row 0.
    // A caller can't assume that the row it edited still shows the same span afterwards.
    spans = { { 4, 1 }, { 8, 3 } };
    EXPECT_TRUE(bouncetab::editSpan(spans, 1, "2", 3));
    EXPECT_EQ(spans, (TramoList { { 1, 3 }, { 4, 1 } }));
    EXPECT_TRUE(bouncetab::editSpan(spans, 0, "0", 0));
    EXPECT_EQ(spans[0], (Tramo { 0, 0 })) << "0 or 1 give bar 1";
    EXPECT_FALSE(bouncetab::editSpan(spans, 2, "5", 1)) << "a row beyond the list";

    // Removal takes the span the row shows, even in an unsorted stored list.
    spans = { { 8, 3 }, { 0, 1 }, { 4, 2 } };
    EXPECT_TRUE(bouncetab::removeSpan(spans, 1));
    EXPECT_EQ(spans, (TramoList { { 8, 3 }, { 0, 1 } }));
    EXPECT_FALSE(bouncetab::removeSpan(spans, 5));
}

TEST_F(BounceTexts, RangeValidationTable)
{
    using bouncetab::RangeOutcome;
    const int violin = 0;
    const auto [low, high] = engine::effectivePartRange(violin, {});
    struct Case
    {
        // The bounds stored before the edit; -1 stands for a bound that follows the template, and
        // `high` below says which of the two bounds the text is typed into.
        engine::Rango stored;
        const char* text;
        bool high;
        RangeOutcome outcome;
    };
    // With C3 = 60, the low bound 60 and the high text "C4" give 72 - 60 = 12 semitones, just wide
    // enough, while "B3" gives 71 - 60 = 11 and is too narrow. An empty text means the template's
    // bound: with nothing stored it changes nothing, with 72 stored it is a real change.
    const Case cases[] = {
        { {}, "zz", false, RangeOutcome::notANote },
        { { -1, 24 }, "C1", false, RangeOutcome::inverted }, // C1 = 36 above the high bound C0 = 24
        { {}, "", false, RangeOutcome::unchanged },
        { { 60, 72 }, "", true, RangeOutcome::stored },   // back to the template's high bound
        { { 60, -1 }, "C4", true, RangeOutcome::stored }, // exactly one octave
        { { 60, -1 }, "B3", true, RangeOutcome::narrow }, // eleven semitones
    };
    for (const auto& c : cases)
    {
        const auto edit = bouncetab::applyRangeBound(violin, c.stored, c.text, c.high);
        EXPECT_EQ(static_cast<int>(edit.outcome), static_cast<int>(c.outcome)) << c.text;
    }
    EXPECT_GT(high, low);
    // The message quotes the text without its surrounding spaces, while an unchanged range gives
    // an empty message.
    EXPECT_EQ(bouncetab::rangeMessage(RangeOutcome::notANote, " zz "),
              juce::String::fromUTF8("«zz» no es una nota: escríbela como en Cubase (C1, F#3, Bb-1)."));
    EXPECT_TRUE(bouncetab::rangeMessage(RangeOutcome::unchanged, "").isEmpty());
}

TEST_F(BounceTexts, PercussionNotesNeverMergeTwoHits)
{
    const auto map = defaultMapaPercusion();
    const int snare = 25;
    // Percussion parts start at 24, so the map's row is the part minus 24: row 1 for part 25. The
    // five entries of a row are the notes of the five hits.
    const auto& row = map[static_cast<size_t>(snare - 24)];
    EXPECT_EQ(bouncetab::percussionNoteFor(snare, 2, ""), row[2]) << "empty: the default note";
    EXPECT_EQ(bouncetab::percussionNoteFor(snare, 2, "C3"), 60);

    // Asks for hit 1 to take the note that hit 0 already has. If the request were granted as
    // typed, both hits would share a note and could no longer be told apart in the score.
    const auto moved = bouncetab::withPercussionNote(map, snare, 1, row[0]);
    const auto& newRow = moved[static_cast<size_t>(snare - 24)];
    EXPECT_NE(newRow[1], newRow[0]) << "a note of another hit moves on to a free one";
    std::set<int> distinct(newRow.begin(), newRow.end());
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_EQ(newRow[0], row[0]) << "the other hits keep their notes";

    // The notes under the editor: collisions of a loaded map, the map's role and state.
    auto colliding = map;
    // Builds by hand the state that withPercussionNote avoids: row 1 is the snare's, and its hit 3
    // now has the note of hit 0. The text must name the collision first, then the unreadable map
    // and the number of corrections passed in.
    colliding[1][3] = colliding[1][0];
    const auto info = bouncetab::mapInfoText(snare, colliding, true, 2);
    EXPECT_TRUE(info.startsWith(juce::String::fromUTF8("«Golpe directo» y «Golpe en el borde» están en la misma nota (")));
    EXPECT_TRUE(info.contains(juce::String::fromUTF8("El mapa guardado en el proyecto no se pudo leer")));
    EXPECT_TRUE(info.contains(juce::String::fromUTF8("Se ha tenido que corregir el mapa 2 vez/veces")));
    EXPECT_FALSE(bouncetab::mapInfoText(3, map, false, 0).contains("Golpe")) << "a pitched part shows no hit notes";
}

//==============================================================================
namespace
{
// A processor with a generated piece and an editor opened on its Export tab. The undo clock
// captures this object, so a fixture must stay where it was built. Members are declared so that
// the clock exists before the processor and the processor outlives the editor that refers to it.
struct GeneratedEditor
{
    GeneratedEditor()
    {
        writeLanguageSetting("Tessaran", "es");
        setUseEnglish(false);
        // The test owns the time: undo steps are stamped with `clock`, which moves only when a
        // test adds to it, so whether two edits merge does not depend on the speed of the machine.
        processor.undoClock = [this] { return clock; };
        {
            const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
            processor.generationSettings.style = 4;
            // Sixteen quarter notes of 480 ticks make 7680 ticks, which is 1920 for each of the 4
            // bars. The pitches climb in steps of 7 folded into one octave: 60, 67, 62, 69 and so
            // on.
            for (int i = 0; i < 16; ++i)
                processor.melody.notes.push_back({ 60 + (i * 7) % 12, i * 480, 480, 90, 16, 0 });
            processor.melody.bars = 4;
            processor.bounceSettings.bounceSplit = true;
            processor.bounceSettings.bounceCapa = true;
        }
        // A non-fatal check, because googletest's ASSERT macros can't be used in a constructor.
        // The state lock has been released by the block above before the generation starts.
        EXPECT_TRUE(processor.runGeneration(1234));
        editor = std::make_unique<TessaranEditor>(processor);
        editor->getTabs().setCurrentTabIndex(4);
        dispatchFor(20);
    }
    ~GeneratedEditor()
    {
        // The editor goes first, before the language setting is put back and before the processor
        // it refers to is destroyed. Setting "auto" keeps the "es" written by the constructor from
        // reaching later tests.
        editor.reset();
        writeLanguageSetting("Tessaran", "auto");
    }

    TessaranEditor::BounceView& view() { return editor->getBounceView(); }
    int undoSteps()
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        return static_cast<int>(processor.undoSnapshots.size());
    }
    // Returns a copy made under the lock, so a test can read its fields afterwards without holding
    // it. Each call shows the state of that moment.
    BounceSettings settings()
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        return processor.bounceSettings;
    }
    // Ids are the part plus one, since a JUCE combo box uses id 0 for "nothing selected". The
    // synchronous notification runs the view's handler before this returns, so the next line can
    // check its effect.
    void choosePart(int part) { view().getPartBox().setSelectedId(part + 1, juce::sendNotificationSync); }

    testing_support::EnglishOff english;
    juce::uint32 clock = 500000;
    TessaranProcessor processor;
    std::unique_ptr<TessaranEditor> editor;
};
}

TEST(BounceView, TableMatchesThePlanAndTheExportedFile)
{
    GeneratedEditor f;
    auto& view = f.view();
    const auto tracks = f.processor.planDawTracks();
    ASSERT_FALSE(tracks.empty());
    ASSERT_EQ(view.getTrackTable().getNumRows(), static_cast<int>(tracks.size()));
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& cells = view.getGuideRows()[i].cells;
        ASSERT_EQ(cells.size(), 8u);
        EXPECT_EQ(cells[0], tracks[i].name);
        // The plan counts channels from 0 and the table shows them from 1, as a DAW does.
        EXPECT_EQ(juce::String(cells[6]).getIntValue(), tracks[i].channel + 1) << cells[0];
    }
    EXPECT_TRUE(view.getSummaryText().getText().startsWith(juce::String(tracks.size()) + " pistas, "));

    // The same tracks, names, channels and note counts in the file an independent reader sees.
    ASSERT_TRUE(f.processor.exportOrquestaMidi());
    juce::String error;
    const auto midi = test_support::readWithMido(juce::File(f.processor.lastOrquestaPath), &error);
    ASSERT_FALSE(midi.isVoid()) << error;
    std::map<std::string, std::pair<int, int>> fileTracks; // name -> (note count, channel)
    for (const auto& t : *midi["tracks"].getArray())
    {
        // In MIDI a note_on with velocity 0 ends a note, so only positive velocities count as
        // notes. A track without any is left out of the map, which is why planned tracks with no
        // notes are skipped further down.
        const auto notes = test_support::eventsOfType(t, "note_on");
        int count = 0, channel = -1;
        for (const auto& n : notes)
            if (static_cast<int>(n["velocity"]) > 0)
            {
                ++count;
                channel = n["channel"];
            }
        if (count > 0)
            fileTracks[latin1AsUtf8(t["name"].toString())] = { count, channel };
    }
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        if (tracks[i].notes.empty())
            continue;
        const auto found = fileTracks.find(tracks[i].name);
        // The lambda lists the names found in the file. It runs only when the check fails, since
        // googletest evaluates the streamed message just then.
        ASSERT_NE(found, fileTracks.end()) << tracks[i].name << " among " << [&] {
            std::string names;
            for (const auto& [name, value] : fileTracks)
                names += name + "; ";
            return names;
        }();
        EXPECT_EQ(found->second.first, static_cast<int>(tracks[i].notes.size())) << tracks[i].name;
        // No plus one here, unlike in the table: mido counts channels from 0 as the plan does.
        EXPECT_EQ(found->second.second, tracks[i].channel) << tracks[i].name;
    }
}

TEST(BounceView, OptionFieldsStoreWhatTheRulesSay)
{
    GeneratedEditor f;
    auto& view = f.view();

    // Setting the text and the toggle state sends no notification; the handler is then called by
    // hand, so it runs exactly once. Switching off stores 0 and replaces the "300" in the field
    // with the default 21.
    view.getVibratoField().setText("300", false);
    view.getVibratoToggle().setToggleState(false, juce::dontSendNotification);
    view.getVibratoToggle().onClick();
    EXPECT_EQ(f.settings().bounceVibratoCC, 0);
    EXPECT_FALSE(view.getVibratoField().isEnabled());
    EXPECT_EQ(view.getVibratoField().getText(), "21");
    // The text set while the field is disabled still counts when the toggle goes on again, and 300
    // is clamped to 127.
    view.getVibratoField().setText("300", false);
    view.getVibratoToggle().setToggleState(true, juce::dontSendNotification);
    view.getVibratoToggle().onClick();
    EXPECT_EQ(f.settings().bounceVibratoCC, 127);

    // Typing 0 and Return stores nothing and records nothing.
    f.clock += 5000;
    const int before = f.undoSteps();
    view.getVibratoField().setText("0", false);
    view.getVibratoField().onReturnKey();
    EXPECT_EQ(f.settings().bounceVibratoCC, 127);
    EXPECT_EQ(f.undoSteps(), before);

    view.getLeadField().setText("500", false);
    view.getLeadField().onReturnKey();
    EXPECT_EQ(f.settings().bounceLead, 240);
    const int afterLead = f.undoSteps();
    f.clock += 5000;
    view.getLeadField().setText("240", false);
    view.getLeadField().onFocusLost();
    EXPECT_EQ(f.undoSteps(), afterLead) << "the stored value again records nothing";

    // The same toggle clicked quickly several times: one step.
    f.clock += 5000;
    // The states go on, off, on, off, with 50 ms of test time between clicks. All four merge into
    // one step, and the last state, off, is the one that stays stored.
    const int beforeToggles = f.undoSteps();
    for (int i = 0; i < 4; ++i)
    {
        view.getOneChannelToggle().setToggleState(i % 2 == 0, juce::dontSendNotification);
        view.getOneChannelToggle().onClick();
        f.clock += 50;
    }
    EXPECT_EQ(f.undoSteps(), beforeToggles + 1);
    EXPECT_FALSE(f.settings().bounceOneChannel);
}

TEST(BounceView, TechniqueKeysSpansAndRange)
{
    GeneratedEditor f;
    auto& view = f.view();
    f.choosePart(3);
    {
        const TessaranProcessor::ScopedStateLock lock(f.processor.stateLock);
        EXPECT_EQ(f.processor.editorSettings.parteBounce, 3);
    }
    ASSERT_EQ(view.getNumKeyRows(), 5);

    view.getDefaultKeysButton().onClick();
    // The default keyswitches are the five notes from 12 upwards. Note 12 is shown as C-1, because
    // C3 is 60 and four octaves below it is 60 - 48 = 12.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.settings().bounceTechs[3][static_cast<size_t>(i)].note, 12 + i);
    EXPECT_EQ(view.getKeyRow(0).noteField.getText(), "C-1");
    f.clock += 5000;
    const int before = f.undoSteps();
    view.getDefaultKeysButton().onClick();
    EXPECT_EQ(f.undoSteps(), before) << "nothing changed, nothing recorded";

    // A text that is no note clears the keyswitch and shows the field empty.
    view.getKeyRow(1).noteField.setText("zz", false);
    view.editTechniqueNote(1);
    EXPECT_EQ(f.settings().bounceTechs[3][1].note, -1);
    EXPECT_EQ(view.getKeyRow(1).noteField.getText(), "");

    // Spans: add twice, move the second before the first; the stored list stays sorted.
    view.getAddSpanButton().onClick();
    f.clock += 5000;
    view.getAddSpanButton().onClick();
    ASSERT_EQ(view.getNumSpanRows(), 2);
    EXPECT_EQ(f.settings().bounceSpans[3], (TramoList { { 0, 2 }, { 4, 2 } }));
    // Bar "9" is stored as 8, so { 0, 2 } becomes { 8, 2 } and moves behind { 4, 2 }. Row 0 now
    // shows the other span, whose bar 4 reads "5". The rows are read only after the message loop
    // has run.
    view.getSpanRow(0).barField.setText("9", false);
    view.editSpan(0);
    dispatchFor(10);
    EXPECT_EQ(f.settings().bounceSpans[3], (TramoList { { 4, 2 }, { 8, 2 } }));
    EXPECT_EQ(view.getSpanRow(0).barField.getText(), "5");
    f.clock += 5000;
    const int beforeFocus = f.undoSteps();
    view.editSpan(0); // focus lost without an edit
    dispatchFor(10);
    EXPECT_EQ(f.undoSteps(), beforeFocus);
    view.getSpanRow(1).removeButton.onClick();
    dispatchFor(10);
    EXPECT_EQ(f.settings().bounceSpans[3], (TramoList { { 4, 2 } }));

    // Range: refused texts and inverted ranges store nothing; one octave is accepted.
    view.getRangeLowField().setText("zz", false);
    view.applyNoteRange(false);
    EXPECT_TRUE(view.getStatusLabel().getText().contains(juce::String::fromUTF8("no es una nota")));
    // The low bound goes in first, to be checked against the template's high bound; the high one
    // is then checked against the stored 60. C4 gives 72 - 60 = 12 semitones, and the later C2 =
    // 48 lies below 60 and leaves 72 in place.
    view.getRangeLowField().setText("C3", false);
    view.applyNoteRange(false);
    view.getRangeHighField().setText("C4", false);
    view.applyNoteRange(true);
    EXPECT_EQ(f.settings().rangos[3].desde, 60);
    EXPECT_EQ(f.settings().rangos[3].hasta, 72);
    EXPECT_EQ(view.getStatusLabel().getText(),
              trString("El rango se aplica en la próxima generación y en el MIDI de calibración."));
    view.getRangeHighField().setText("C2", false);
    view.applyNoteRange(true);
    EXPECT_EQ(f.settings().rangos[3].hasta, 72) << "inverted: refused";
}

TEST(BounceView, PercussionHitToAnotherNoteAndBackRestoresTheScore)
{
    GeneratedEditor f;
    int part = -1;
    engine::NoteList before;
    {
        // Picks the first percussion part whose score has at least two different pitches, as the
        // test needs a second hit to move onto the first one's note. The copy in `before` is the
        // score that must come back.
        const TessaranProcessor::ScopedStateLock lock(f.processor.stateLock);
        for (int p = 24; p < 36 && part < 0; ++p)
        {
            std::set<int> pitches;
            for (const auto& n : f.processor.score[static_cast<size_t>(p)])
                pitches.insert(n.pitch);
            if (pitches.size() >= 2)
                part = p;
        }
        if (part >= 0)
            before = f.processor.score[static_cast<size_t>(part)];
    }
    ASSERT_GE(part, 0) << "the generation has a percussion part with two hit kinds";
    auto& view = f.view();
    f.choosePart(part);
    ASSERT_EQ(view.getNumKeyRows(), 5);
    EXPECT_TRUE(view.getMapInfoLabel().isVisible());

    // A copy taken before any edit. `row` refers into it, so it keeps giving the old notes while
    // the processor's map changes, and the second edit can type the original note.
    const auto map = f.processor.getMapaPercusion();
    const auto& row = map[static_cast<size_t>(part - 24)];
    // Which hits sound: move the second sounding hit onto the first's note, then back.
    std::vector<int> sounding;
    // The inner loop stops at the first matching note, so each hit is listed once and in the order
    // of the map's row.
    for (int k = 0; k < 5; ++k)
        for (const auto& n : before)
            if (n.pitch == row[static_cast<size_t>(k)])
            {
                sounding.push_back(k);
                break;
            }
    ASSERT_GE(sounding.size(), 2u);
    const int moved = sounding[1];
    // Types the note another sounding hit already has. Were the two to end up on one pitch, the
    // way back would have to move the notes of both, and the score could not return to `before`.
    view.getKeyRow(moved).noteField.setText(juce::String(engine::midiNoteName(row[static_cast<size_t>(sounding[0])])), false);
    view.editTechniqueNote(moved);
    dispatchFor(10);
    f.clock += 5000;
    view.getKeyRow(moved).noteField.setText(juce::String(engine::midiNoteName(row[static_cast<size_t>(moved)])), false);
    view.editTechniqueNote(moved);
    dispatchFor(10);

    const TessaranProcessor::ScopedStateLock lock(f.processor.stateLock);
    EXPECT_EQ(f.processor.score[static_cast<size_t>(part)], before);
    EXPECT_EQ(f.processor.getMapaPercusion(), map);
}

TEST(BounceView, MapRoundTripGuideAndRefreshAfterUndo)
{
    GeneratedEditor f;
    auto& view = f.view();
    f.choosePart(5);
    view.getDefaultKeysButton().onClick();
    view.getAddSpanButton().onClick();

    const auto folder = juce::File(testing_support::temporaryHome()).getChildFile("bounce-view");
    folder.createDirectory();
    view.saveKeyMapTo(folder.getChildFile("mapa"));
    const auto saved = folder.getChildFile("mapa.txt");
    EXPECT_TRUE(saved.existsAsFile()) << "a name without extension gets .txt";
    EXPECT_TRUE(view.getStatusLabel().getText().startsWith(trString("Mapa guardado en ")));

    // A fresh project loads it and plans the same tracks.
    GeneratedEditor other;
    other.view().loadKeyMapFrom(saved);
    EXPECT_EQ(other.settings().bounceTechs[5], f.settings().bounceTechs[5]);
    const auto a = f.processor.planDawTracks();
    const auto b = other.processor.planDawTracks();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].notes.size(), b[i].notes.size()) << a[i].name;
    }

    // The guide goes into the export folder.
    view.writeBounceGuideTo(f.processor.bounceGuideFile());
    EXPECT_TRUE(f.processor.bounceGuideFile().existsAsFile());
    EXPECT_EQ(view.getStatusLabel().getText(), trString("Guía escrita en ") + f.processor.bounceGuideFile().getFullPathName());

    // After an undo the refresh shows the project's part again.
    {
        const TessaranProcessor::ScopedStateLock lock(f.processor.stateLock);
        // Writes the part straight into the project, as a restored state would, without going
        // through the combo box. Only refreshAll can bring the box up to date, and part 7 has id
        // 8.
        f.processor.editorSettings.parteBounce = 7;
    }
    view.refreshAll();
    EXPECT_EQ(view.getPartBox().getSelectedId(), 8);
}

TEST(BounceView, SnapshotsAtDefaultAndMinimumWidth)
{
    GeneratedEditor f;
    // Only the width changes between the two runs. The narrower one is where the tab's controls
    // are most likely to collide, and each size gets its own picture of the whole editor.
    for (const auto& [width, label] : { std::pair<int, const char*> { 680, "default" }, { 560, "minimum" } })
    {
        f.editor->setSize(width, 800);
        dispatchFor(20);
        auto& view = f.view();
        child_bounds::expectSane(view, "BounceView");
        view_test::snapshot(*f.editor, juce::String("export-") + label);
    }
}
