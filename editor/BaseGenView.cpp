#include "editor/BaseGenView.h"

#include "editor/OrchestrateController.h"
#include "editor/TessLookAndFeel.h"
#include "processor/Catalogue.h"
#include "translation/Translation.h"

#include <algorithm>

namespace
{
using Lock = TessaranProcessor::ScopedStateLock;

constexpr const char* tonicNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int metreIds[] = {204, 304, 404, 504, 608, 708, 908, 1208, 202, 302};
constexpr int auditionVelocity = 95;

juce::Rectangle<int> take(juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop(juce::jmax(0, juce::jmin(height, area.getHeight())));
}

void gap(juce::Rectangle<int>& area, int height)
{
    take(area, height);
}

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
    slider.setRange(0.0, 1.0, 0.01);
    slider.setValue(value, juce::dontSendNotification);
}
} // namespace

//==============================================================================
TessaranEditor::BaseGenView::BaseGenView(TessaranProcessor& p) : processor(p), editRun(p)
{
    setName("BaseGenView");

    int tonica = 0, escala = 0, frase = 4, densidad = 2, metre = 404;
    double aleatoriedad = 0.5, pasosSaltos = 0.7;
    {
        const Lock lock(processor.stateLock);
        tonica = processor.tonica;
        escala = processor.escala;
        frase = processor.frase;
        densidad = processor.densidad;
        aleatoriedad = processor.aleatoriedad;
        pasosSaltos = processor.pasosSaltos;
        metre = processor.melody.timeNum * 100 + processor.melody.timeDen;
    }

    for (int i = 0; i < 12; ++i)
        tonicList.addItem(tonicNames[i], i + 1);
    const auto scales = scaleNames();
    for (int i = 0; i < scales.size(); ++i)
        scaleList.addItem(scales[i], i + 1);
    phraseList.addItem(trString("2 compases"), 2);
    phraseList.addItem(trString("4 compases"), 4);
    phraseList.addItem(trString("8 compases"), 8);
    densityList.addItem(trString("Poca"), 1);
    densityList.addItem(trString("Media"), 2);
    densityList.addItem(trString("Mucha"), 3);
    for (const int id : metreIds)
        metreList.addItem(juce::String(id / 100) + "/" + juce::String(id % 100), id);

    tonicList.setSelectedId(tonica + 1, juce::dontSendNotification);
    scaleList.setSelectedId(escala + 1, juce::dontSendNotification);
    phraseList.setSelectedId(frase, juce::dontSendNotification);
    densityList.setSelectedId(densidad, juce::dontSendNotification);
    // A metre not in the list shows 4/4 without changing the melody.
    const bool listed = std::find(std::begin(metreIds), std::end(metreIds), metre) != std::end(metreIds);
    metreList.setSelectedId(listed ? metre : 404, juce::dontSendNotification);
    setUpSlider(randomnessSlider, aleatoriedad);
    setUpSlider(stepsSlider, pasosSaltos);

    randomnessLabel.setText(trString("Aleatoriedad"), juce::dontSendNotification);
    stepsLabel.setText(trString("Grados / saltos"), juce::dontSendNotification);
    tonicLabel.setText(trString("Tónica"), juce::dontSendNotification);
    scaleLabel.setText(trString("Escala / modo"), juce::dontSendNotification);
    phraseLabel.setText(trString("Frase"), juce::dontSendNotification);
    densityLabel.setText(trString("Densidad rítmica"), juce::dontSendNotification);
    bool hasMelody = false;
    {
        const Lock lock(processor.stateLock);
        hasMelody = ! processor.melody.notes.empty();
    }
    // A melody brought back by a restart is summed up; the hint is for a first start.
    statusLabel.setText(hasMelody ? baseSummary() : trString("Elige los parámetros y pulsa Generar base"),
                        juce::dontSendNotification);
    hintLabel.setText(
        trString("Notas verdes: clic para crear, arrastra el borde derecho para alargar, clic derecho para borrar"),
        juce::dontSendNotification);
    metreLabel.setText(trString("Compás"), juce::dontSendNotification);
    pitchGroup.setText(trString("Altura y escala"));
    phrasingGroup.setText(trString("Fraseo y ritmo"));
    characterGroup.setText(trString("Carácter"));
    previewGroup.setText(trString("Vista previa"));
    generateButton.setButtonText(trString("Generar base"));
    TessLookAndFeel::markPrimary(generateButton);

    // Settings of the generator: no undo step, written under the state lock.
    tonicList.onChange = [this] { writeSetting([this] { processor.tonica = tonicList.getSelectedId() - 1; }); };
    scaleList.onChange = [this] { writeSetting([this] { processor.escala = scaleList.getSelectedId() - 1; }); };
    phraseList.onChange = [this] { writeSetting([this] { processor.frase = phraseList.getSelectedId(); }); };
    densityList.onChange = [this] { writeSetting([this] { processor.densidad = densityList.getSelectedId(); }); };
    randomnessSlider.onValueChange = [this]
    { writeSetting([this] { processor.aleatoriedad = randomnessSlider.getValue(); }); };
    stepsSlider.onValueChange = [this] { writeSetting([this] { processor.pasosSaltos = stepsSlider.getValue(); }); };
    metreList.onChange = [this] { metreChanged(); };
    generateButton.onClick = [this] { generateBase(); };

    roll.onBeforeEdit = [this] { editRun.beforeEdit(); };
    roll.onNotesChanged = [this] { baseNotesEdited(); };
    roll.dragFilesProvider = [this](juce::StringArray& files)
    {
        if (! processor.exportBaseMelodyMidi())
            return false;
        const Lock lock(processor.stateLock);
        files.add(processor.lastPistaPath);
        return true;
    };
    roll.onPlay = [this]
    {
        if (processor.paused.load())
        {
            processor.resumePlayback();
            return;
        }
        engine::NoteList notes;
        int ppq = engine::defaultPpq, tempo = 120;
        {
            const Lock lock(processor.stateLock);
            notes = processor.melody.notes;
            ppq = processor.melody.ppq;
            tempo = processor.tempo;
        }
        processor.startPlayback(notes, ppq, tempo, roll.getCursor(), nullptr);
        const auto noAudio = OrchestrateController::noAudioOutputText(processor);
        if (noAudio.isNotEmpty())
            statusLabel.setText(noAudio, juce::dontSendNotification);
    };
    roll.onPause = [this] { processor.pausePlayback(); };
    roll.onStop = [this] { processor.stopPlayback(); };
    roll.onAudition = [this](int pitch) { processor.auditionNote(pitch, auditionVelocity, 0); };
    roll.onSeek = [this](int tick) { processor.seekPlayback(tick); };

    startTimer(100);

    for (juce::Component* c : std::initializer_list<juce::Component*> {&pitchGroup,       &phrasingGroup,
                                                                       &characterGroup,   &previewGroup,
                                                                       &tonicList,        &scaleList,
                                                                       &phraseList,       &densityList,
                                                                       &metreList,        &randomnessLabel,
                                                                       &stepsLabel,       &tonicLabel,
                                                                       &scaleLabel,       &phraseLabel,
                                                                       &densityLabel,     &metreLabel,
                                                                       &randomnessSlider, &stepsSlider,
                                                                       &generateButton,   &statusLabel,
                                                                       &hintLabel,        &roll})
        addAndMakeVisible(c);

    showBaseMelody();
}

TessaranEditor::BaseGenView::~BaseGenView()
{
    stopTimer();
}

void TessaranEditor::BaseGenView::writeSetting(const std::function<void()>& write)
{
    const Lock lock(processor.stateLock);
    write();
}

//==============================================================================
void TessaranEditor::BaseGenView::showBaseMelody()
{
    std::vector<int> bars;
    {
        const Lock lock(processor.stateLock);
        auto& melody = processor.melody;
        roll.editNotes(&melody.notes, melody.ppq, melody.beats);
        bars = baseMelodyBarStarts(melody);
    }
    roll.setBarStarts(std::move(bars));
    editRun.end();
}

juce::String TessaranEditor::BaseGenView::baseSummary() const
{
    const Lock lock(processor.stateLock);
    return trString("Base: ") + juce::String((int)processor.melody.notes.size()) + trString(" notas, ") +
           juce::String(processor.melody.bars) + trString(" compases");
}

void TessaranEditor::BaseGenView::generateBase()
{
    engine::BaseMelodySettings settings;
    settings.tonica = tonicList.getSelectedId() - 1;
    settings.escala = scaleList.getSelectedId() - 1;
    const int phrase = phraseList.getSelectedId();
    settings.frase = phrase == 2 || phrase == 8 ? phrase : 4;
    settings.aleatoriedad = randomnessSlider.getValue();
    settings.pasosSaltos = stepsSlider.getValue();
    settings.densidad = densityList.getSelectedId() - 1;
    const int metre = metreList.getSelectedId();
    settings.timeNum = metre / 100;
    settings.timeDen = metre % 100;

    if (! processor.generateBaseMelody(settings))
    {
        statusLabel.setText(trString("Fallo al generar"), juce::dontSendNotification);
        return;
    }
    statusLabel.setText(baseSummary(), juce::dontSendNotification);
    showBaseMelody();
    if (onBaseMelodyChanged)
        onBaseMelodyChanged();
}

void TessaranEditor::BaseGenView::baseNotesEdited()
{
    // An edit reported without the roll's before-edit call still gets its step.
    if (! editRun.isRunning())
        editRun.beforeEdit();
    processor.updateMelodyBars();
    std::vector<int> bars;
    {
        const Lock lock(processor.stateLock);
        bars = baseMelodyBarStarts(processor.melody);
    }
    roll.setBarStarts(std::move(bars));
    statusLabel.setText(baseSummary(), juce::dontSendNotification);
    repaint();
    if (onBaseMelodyChanged)
        onBaseMelodyChanged();
}

void TessaranEditor::BaseGenView::metreChanged()
{
    const int id = metreList.getSelectedId();
    if (id <= 0)
        return;
    // A metre change is an edit of the melody: it gets its undo step like the roll's edits.
    editRun.beforeEdit();
    {
        const Lock lock(processor.stateLock);
        auto& melody = processor.melody;
        melody.timeNum = id / 100;
        melody.timeDen = id % 100;
        melody.beats = juce::jmax(1, melody.timeNum * 4 / melody.timeDen);
    }
    processor.updateMelodyBars();
    showBaseMelody();
    statusLabel.setText(baseSummary(), juce::dontSendNotification);
    if (onBaseMelodyChanged)
        onBaseMelodyChanged();
}

//==============================================================================
void TessaranEditor::BaseGenView::timerCallback()
{
    const bool playing = processor.playing.load() || processor.paused.load();
    roll.getPlayButton().setToggleState(playing, juce::dontSendNotification);
    roll.setPlayhead(playing ? (int)processor.position.load() : -1);
    roll.repaint();
}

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
        const int third = c.getWidth() / 3;
        const std::pair<juce::Label*, juce::ComboBox*> columns[] = {
            {&phraseLabel, &phraseList}, {&densityLabel, &densityList}, {&metreLabel, &metreList}};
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
        const std::pair<juce::Label*, juce::Slider*> rows[] = {{&randomnessLabel, &randomnessSlider},
                                                               {&stepsLabel, &stepsSlider}};
        for (int i = 0; i < 2; ++i)
        {
            auto r = take(c, 30);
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
