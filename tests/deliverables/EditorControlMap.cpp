// Where a user finds the controls of the editor: builds the real editor, off
// screen, at the size given, in the language of the HOME it runs in (the one the
// standalone program under test uses), and prints one line per control, "name x
// y", a point inside it relative to the editor's top left corner. The script that
// drives the standalone program with xdotool aims its clicks and drags there, so
// it follows the layout wherever it moves.
//   tessaran_editor_control_map <width> <height>
#include "balance/EquilibrioView.h"
#include "editor/BaseGenView.h"
#include "editor/OrchestrateView.h"
#include "editor/TessaranEditor.h"

#include <iostream>

namespace
{
void print(const char* name, juce::Component& c, juce::Point<int> inside)
{
    const auto topLeft = c.getScreenPosition(); // relative to the editor: it is not on the desktop
    std::cout << name << ' ' << topLeft.x + inside.x << ' ' << topLeft.y + inside.y << '\n';
}

void centre(const char* name, juce::Component& c) { print(name, c, { c.getWidth() / 2, c.getHeight() / 2 }); }

/** A point in a roll's grid, right of its keyboard column and above its transport buttons. */
void inRoll(const char* name, juce::Component& roll)
{
    print(name, roll, { juce::jmin(52 + 160, roll.getWidth() - 10), juce::jmax(10, roll.getHeight() / 3) });
}
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const juce::ScopedJuceInitialiser_GUI juce;
    TessaranProcessor processor;
    auto editor = std::make_unique<TessaranEditor>(processor);
    editor->setSize(juce::String(argv[1]).getIntValue(), juce::String(argv[2]).getIntValue());

    auto& tabs = editor->getTabs();
    for (int i = 0; i < TessaranEditor::numTabs; ++i)
    {
        const auto name = "tab" + std::to_string(i);
        centre(name.c_str(), *tabs.getTabbedButtonBar().getTabButton(i));
    }

    tabs.setCurrentTabIndex(0);
    auto& orchestrate = editor->getOrchestrateView();
    // The left column scrolls: a control below its visible part is brought into view first.
    orchestrate.leftViewport.setViewPosition(0, 0);
    centre("generate", orchestrate.generateButton);
    centre("playOrchestra", orchestrate.playOrchestraButton);
    centre("capture", orchestrate.captureButton);
    centre("dragAll", orchestrate.dragAllButton);
    centre("report", orchestrate.reportBox);
    centre("partList", orchestrate.partList);
    centre("editBase", orchestrate.editBaseToggle);
    inRoll("orchestrateRoll", orchestrate.roll);
    centre("orchestratePlay", orchestrate.roll.getPlayButton());

    tabs.setCurrentTabIndex(1);
    auto& base = editor->getBaseGenView();
    centre("generateBase", base.generateButton);
    inRoll("baseRoll", base.roll);
    centre("basePlay", base.roll.getPlayButton());

    tabs.setCurrentTabIndex(5);
    centre("calibrationDrag", editor->getEquilibrioView().dragButton);
    editor.reset();
    return 0;
}
