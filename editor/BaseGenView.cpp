/*
 * Builds the base melody tab and joins its controls to the controller. The constructor fills the
 * lists, shows the stored values without notifying, and only then attaches the callbacks, so
 * opening the tab writes no setting. Setting controls store their value at once, while generating
 * reads the controls themselves. A new melody or metre binds the roll again, whereas an edit made
 * in the roll refreshes only its bars; all three then update the status line and tell the editor
 * through onBaseMelodyChanged. A timer polls the player to keep the play button and the playhead
 * current.
 */
#include "editor/BaseGenView.h"

#include "editor/BaseMelodyBinding.h"
#include "editor/TessLookAndFeel.h"
#include "processor/Catalogue.h"
#include "translation/Translation.h"

#include <algorithm>

using namespace tessaran;

namespace
{
constexpr const char* tonicNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// Each number is both the metre (1208 is 12/8) and the combo item's ID, so the selected ID goes to
// the controller with no conversion.
constexpr int metreIds[] = { 204, 304, 404, 504, 608, 708, 908, 1208, 202, 302 };

// Cuts a strip off the top of area, which shrinks by as much. The height is limited to what is
// left: asking for 26 with 10 remaining gives 10, and later calls give empty strips, so a low
// window squeezes the bottom controls out instead of producing negative sizes.
juce::Rectangle<int> take(juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop(juce::jmax(0, juce::jmin(height, area.getHeight())));
}

void gap(juce::Rectangle<int>& area, int height) { take(area, height); }

// The room within a group's frame: 24 off the top for the title, 8 off the bottom, 10 off each
// side. A group 80 high leaves 48, enough for a label, a gap and a list (14 + 4 + 26 = 44).
juce::Rectangle<int> inside(juce::Rectangle<int> group)
{
    group.removeFromTop(juce::jmin(24, group.getHeight()));
    group.removeFromBottom(juce::jmin(8, group.getHeight()));
    return group.reduced(juce::jmin(10, group.getWidth() / 2), 0);
}

void setUpSlider(juce::Slider& slider, double value)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 50, 22);
    // The range is set before the value because a slider fits its value to the range and step in
    // force.
    slider.setRange(0.0, 1.0, 0.01);
    slider.setValue(value, juce::dontSendNotification);
}
} // namespace

//==============================================================================
TessaranEditor::BaseGenView::BaseGenView(TessaranProcessor& p) : controller(p)
{
    setName("BaseGenView");

    // Read once, so that all the controls start from the same state of the processor.
    const auto stored = controller.settings();
    const int metre = stored.metre;

    // Combo IDs start at 1 because 0 means no selection. Tonic and scale are indexes from 0, so
    // they are shown as index + 1 and turned back with - 1 wherever they are read.
    for (int i = 0; i < 12; ++i)
        tonicList.addItem(tonicNames[i], i + 1);
    const auto scales = scaleNames();
    for (int i = 0; i < scales.size(); ++i)
        scaleList.addItem(scales[i], i + 1);
    // Phrase and density use their own values as IDs, so they need no shift in either direction.
    phraseList.addItem(trString("2 compases"), 2);
    phraseList.addItem(trString("4 compases"), 4);
    phraseList.addItem(trString("8 compases"), 8);
    densityList.addItem(trString("Poca"), 1);
    densityList.addItem(trString("Media"), 2);
    densityList.addItem(trString("Mucha"), 3);
    for (const int id : metreIds)
        metreList.addItem(juce::String(id / 100) + "/" + juce::String(id % 100), id);

    tonicList.setSelectedId(stored.tonic + 1, juce::dontSendNotification);
    scaleList.setSelectedId(stored.scale + 1, juce::dontSendNotification);
    phraseList.setSelectedId(stored.phrase, juce::dontSendNotification);
    densityList.setSelectedId(stored.density, juce::dontSendNotification);
    // A metre not in the list shows 4/4 without changing the melody.
    const bool listed = std::find(std::begin(metreIds), std::end(metreIds), metre) != std::end(metreIds);
    // The list then differs from the melody until a metre is picked. Generating takes the metre
    // from this list, so it would use 4/4.
    metreList.setSelectedId(listed ? metre : 404, juce::dontSendNotification);
    setUpSlider(randomnessSlider, stored.randomness);
    setUpSlider(stepsSlider, stored.steps);

    randomnessLabel.setText(trString("Aleatoriedad"), juce::dontSendNotification);
    stepsLabel.setText(trString("Grados / saltos"), juce::dontSendNotification);
    tonicLabel.setText(trString("Tónica"), juce::dontSendNotification);
    scaleLabel.setText(trString("Escala / modo"), juce::dontSendNotification);
    phraseLabel.setText(trString("Frase"), juce::dontSendNotification);
    densityLabel.setText(trString("Densidad rítmica"), juce::dontSendNotification);
    // A melody brought back by a restart is summed up; the hint is for a first start.
    statusLabel.setText(controller.hasMelody() ? baseSummary() : trString("Elige los parámetros y pulsa Generar base"),
                        juce::dontSendNotification);
    hintLabel.setText(trString("Notas verdes: clic para crear, arrastra el borde derecho para alargar, clic derecho para borrar"),
                      juce::dontSendNotification);
    metreLabel.setText(trString("Compás"), juce::dontSendNotification);
    pitchGroup.setText(trString("Altura y escala"));
    phrasingGroup.setText(trString("Fraseo y ritmo"));
    characterGroup.setText(trString("Carácter"));
    previewGroup.setText(trString("Vista previa"));
    generateButton.setButtonText(trString("Generar base"));
    TessLookAndFeel::markPrimary(generateButton);

    // Settings of the generator: no undo step.
    tonicList.onChange = [this] { controller.setTonic(tonicList.getSelectedId() - 1); };
    scaleList.onChange = [this] { controller.setScale(scaleList.getSelectedId() - 1); };
    phraseList.onChange = [this] { controller.setPhrase(phraseList.getSelectedId()); };
    densityList.onChange = [this] { controller.setDensity(densityList.getSelectedId()); };
    randomnessSlider.onValueChange = [this] { controller.setRandomness(randomnessSlider.getValue()); };
    stepsSlider.onValueChange = [this] { controller.setSteps(stepsSlider.getValue()); };
    metreList.onChange = [this] { metreChanged(); };
    generateButton.onClick = [this] { generateBase(); };

    // The roll changes the processor's notes in place, so the undo run has to open before the
    // edit; onNotesChanged follows once the notes have changed.
    roll.onBeforeEdit = [this] { controller.baseEditRun().beforeEdit(); };
    roll.onNotesChanged = [this] { baseNotesEdited(); };
    roll.dragFilesProvider = [this](juce::StringArray& files) { return controller.provideDragFiles(files); };
    roll.onPlay = [this] {
        const auto outcome = controller.play(roll.getCursor());
        // An empty status, as after resuming from a pause, leaves the sentence already shown.
        if (outcome.status.isNotEmpty())
            statusLabel.setText(outcome.status, juce::dontSendNotification);
    };
    roll.onPause = [this] { controller.pause(); };
    roll.onStop = [this] { controller.stop(); };
    roll.onAudition = [this](int pitch) { controller.audition(pitch); };
    roll.onSeek = [this](int tick) { controller.seek(tick); };

    // Ten polls a second; timerCallback carries the player's state to the roll.
    startTimer(100);

    // Later children are drawn over earlier ones, so the group frames come first and the controls
    // they surround follow.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &pitchGroup,   &phrasingGroup, &characterGroup,   &previewGroup, &tonicList,      &scaleList,   &phraseList,
             &densityList,  &metreList,     &randomnessLabel,  &stepsLabel,   &tonicLabel,     &scaleLabel,  &phraseLabel,
             &densityLabel, &metreLabel,    &randomnessSlider, &stepsSlider,  &generateButton, &statusLabel, &hintLabel,
             &roll })
        addAndMakeVisible(c);

    // Comes last, when the roll has its callbacks and is a child of this view.
    showBaseMelody();
}

// Ends the polling before the roll and the controller that timerCallback uses are destroyed.
TessaranEditor::BaseGenView::~BaseGenView() { stopTimer(); }

//==============================================================================
void TessaranEditor::BaseGenView::showBaseMelody()
{
    bindRollToBaseMelody(roll, controller.getProcessor());
    // Closing the run makes the next roll edit start an undo step of its own instead of joining
    // the one from before the binding.
    controller.baseEditRun().end();
}

juce::String TessaranEditor::BaseGenView::baseSummary() const { return controller.baseSummary(); }

void TessaranEditor::BaseGenView::generateBase()
{
    // Filled from the controls and not from the stored settings, so the melody matches what the
    // tab shows, including a metre list that fell back to 4/4.
    BaseGenController::Settings chosen;
    chosen.tonic = tonicList.getSelectedId() - 1;
    chosen.scale = scaleList.getSelectedId() - 1;
    chosen.phrase = phraseList.getSelectedId();
    chosen.density = densityList.getSelectedId();
    chosen.metre = metreList.getSelectedId();
    chosen.randomness = randomnessSlider.getValue();
    chosen.steps = stepsSlider.getValue();

    const auto outcome = controller.generateBase(chosen);
    statusLabel.setText(outcome.status, juce::dontSendNotification);
    // After a failure only the status line changes; the roll keeps its binding and the editor is
    // not told.
    if (! outcome.ok)
        return;
    showBaseMelody();
    // Calling an empty std::function throws, so the callback is tested for a view that has none
    // set.
    if (onBaseMelodyChanged)
        onBaseMelodyChanged();
}

void TessaranEditor::BaseGenView::baseNotesEdited()
{
    const auto outcome = controller.baseNotesEdited();
    // Only the bar starts are renewed. A full binding would clear the selection and end the undo
    // run in the middle of a series of edits.
    showBaseMelodyBars(roll, controller.getProcessor());
    statusLabel.setText(outcome.status, juce::dontSendNotification);
    repaint();
    if (onBaseMelodyChanged)
        onBaseMelodyChanged();
}

void TessaranEditor::BaseGenView::metreChanged()
{
    const auto outcome = controller.setMetre(metreList.getSelectedId());
    // With no metre selected the melody is unchanged, so the roll and the status line stay as they
    // are.
    if (! outcome.ok)
        return;
    // The roll's grid comes from the melody's beats, so a new metre needs the full binding and not
    // just new bar starts.
    showBaseMelody();
    statusLabel.setText(outcome.status, juce::dontSendNotification);
    if (onBaseMelodyChanged)
        onBaseMelodyChanged();
}

//==============================================================================
void TessaranEditor::BaseGenView::timerCallback()
{
    // A paused playback also keeps the button lit. The state is set without notifying, as it only
    // mirrors the player.
    roll.getPlayButton().setToggleState(controller.isPlaying(), juce::dontSendNotification);
    roll.setPlayhead(controller.playhead());
    roll.repaint();
}

// Cuts the area from top to bottom, so the order of the blocks is the order on screen. The fixed
// rows and gaps add up to 364, and the preview takes the rest: a tab 600 high leaves 580 - 364 =
// 216 for its group and 184 for the roll inside.
void TessaranEditor::BaseGenView::resized()
{
    auto area = getLocalBounds().reduced(10);
    area.setSize(juce::jmax(0, area.getWidth()), juce::jmax(0, area.getHeight()));

    {
        const auto group = take(area, 80);
        pitchGroup.setBounds(group);
        auto c = inside(group);
        auto leftColumn = c.removeFromLeft(juce::jmin(96, c.getWidth()));
        tonicLabel.setBounds(take(leftColumn, 14));
        gap(leftColumn, 4);
        tonicList.setBounds(take(leftColumn, 26));
        c.removeFromLeft(juce::jmin(8, c.getWidth()));
        scaleLabel.setBounds(take(c, 14));
        gap(c, 4);
        scaleList.setBounds(take(c, 26));
    }
    gap(area, 6);
    {
        const auto group = take(area, 80);
        phrasingGroup.setBounds(group);
        auto c = inside(group);
        // Measured before any column is cut, as c shrinks in the loop. With a width of 300 the
        // first two columns get 100 each and the last gets what remains after two gaps of 4, which
        // is 92.
        const int third = c.getWidth() / 3;
        const std::pair<juce::Label*, juce::ComboBox*> columns[] = { { &phraseLabel, &phraseList },
                                                                     { &densityLabel, &densityList },
                                                                     { &metreLabel, &metreList } };
        for (int i = 0; i < 3; ++i)
        {
            auto column = i < 2 ? c.removeFromLeft(juce::jmin(third, c.getWidth())) : c;
            if (i < 2)
                c.removeFromLeft(juce::jmin(4, c.getWidth()));
            columns[i].first->setBounds(take(column, 14));
            gap(column, 4);
            columns[i].second->setBounds(take(column, 26));
        }
    }
    gap(area, 6);
    {
        const auto group = take(area, 100);
        characterGroup.setBounds(group);
        auto c = inside(group);
        const std::pair<juce::Label*, juce::Slider*> rows[] = { { &randomnessLabel, &randomnessSlider },
                                                                { &stepsLabel, &stepsSlider } };
        for (int i = 0; i < 2; ++i)
        {
            auto r = take(c, 30);
            // The row is already cut, so this gap falls between the two sliders.
            if (i == 0)
                gap(c, 4);
            rows[i].first->setBounds(r.removeFromLeft(juce::jmin(110, r.getWidth())));
            r.removeFromLeft(juce::jmin(6, r.getWidth()));
            rows[i].second->setBounds(r);
        }
    }
    gap(area, 6);
    generateButton.setBounds(take(area, 32));
    gap(area, 6);
    statusLabel.setBounds(take(area, 22));
    gap(area, 4);
    hintLabel.setBounds(take(area, 18));
    gap(area, 4);
    previewGroup.setBounds(area);
    roll.setBounds(inside(area));
}
