// The status line: wrapped into the lines its text needs, across the whole
// Orchestrate tab, the whole text as its tooltip, on a real editor at the
// smallest and a large window.
#include "editor/StatusLine.h"

#include "editor/OrchestrateView.h"
#include "editor/TessaranEditor.h"
#include "translation/Translation.h"

#include "tests/support/EnglishOff.h"

#include <gtest/gtest.h>

namespace
{
// The literal holds accented letters and an ellipsis, so it must go through fromUTF8; the plain
// char constructor of juce::String expects ASCII. Its length matters too: it has to pass maxLines
// at 300 px, yet fit in two lines at 1900 px.
const juce::String longText = juce::String::fromUTF8(
    "Render detenido: ningún bloque de audio lo avanzó en 10 s (no hay salida de audio en marcha). "
    "Elige una salida en Opciones > Ajustes de audio/MIDI y vuelve a pulsar Audio WAV…; el archivo a medias "
    "se ha borrado: /home/ana/Documentos/Tessaran/obras/una carpeta con un nombre largo/orquesta.wav");
}

TEST(StatusLine, WrapsIntoTheLinesItsTextNeedsAndKeepsTheWholeTextAsItsTooltip)
{
    StatusLine line;
    int changes = 0;
    // Counts the notifications. The short first text must not raise the count, which is why it is
    // still expected to be 1 after the second text.
    line.onLinesChanged = [&changes] { ++changes; };
    line.setSize(300, 22);

    line.setText("Proyecto guardado", juce::dontSendNotification);
    EXPECT_EQ(line.linesAt(300), 1);
    const int oneLine = line.preferredHeight(300);
    EXPECT_GE(oneLine, (int) StatusLine::fontHeight);

    line.setText(longText, juce::dontSendNotification);
    EXPECT_EQ(changes, 1) << "the owner is told the text needs more lines";
    EXPECT_GT(line.linesAt(300), StatusLine::maxLines) << "too long for 300 px";
    // linesAt reports the uncapped number of lines, while preferredHeight stops at maxLines. Each
    // line adds oneLine - 4 and a fixed 4 px is added once: with a one-line height of 22, three
    // lines would take 3 * 18 + 4 = 58.
    EXPECT_EQ(line.preferredHeight(300), StatusLine::maxLines * (oneLine - 4) + 4) << "at most maxLines lines";
    EXPECT_EQ(line.getTooltip(), longText) << "the tooltip holds it whole";
    EXPECT_LT(line.linesAt(1900), line.linesAt(300));
    EXPECT_LE(line.linesAt(1900), 2);

    line.setText(longText, juce::dontSendNotification);
    EXPECT_EQ(changes, 1) << "the same text changes nothing";
    line.setText("Hecho", juce::dontSendNotification);
    // Shrinking back to one line notifies as well, so the owner can take the space back.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(line.getTooltip(), "Hecho");
}

TEST(StatusLine, SpansTheOrchestrateTabAndHoldsALongTextAtTheSmallestAndALargeWindow)
{
    testing_support::EnglishOff restore;
    // The language is stored before the processor and editor are built, so that the editor comes
    // up in Spanish.
    writeLanguageSetting("Tessaran", "es");
    TessaranProcessor processor;
    auto editor = std::make_unique<TessaranEditor>(processor);
    auto& view = editor->getOrchestrateView();
    for (const auto size : { juce::Point<int>(560, 620), juce::Point<int>(1920, 1080) })
    {
        SCOPED_TRACE(size.toString());
        editor->setSize(size.x, size.y);
        view.statusLine.setText(longText, juce::dontSendNotification);

        // The bounds are read without running the message loop, so the view must lay itself out
        // again within setText.
        const auto bounds = view.statusLine.getBounds();
        EXPECT_EQ(bounds.getX(), 10);
        EXPECT_EQ(bounds.getRight(), view.getWidth() - 10) << "the tab's whole width";
        EXPECT_EQ(bounds.getBottom(), view.getHeight() - 10);
        EXPECT_EQ(bounds.getHeight(), view.statusLine.preferredHeight(bounds.getWidth()));
        // Above maxLines the height is capped and cannot show every line; only the tooltip then
        // has the whole text.
        if (view.statusLine.linesAt(bounds.getWidth()) <= StatusLine::maxLines)
        {
            EXPECT_GE(bounds.getHeight(), view.statusLine.linesAt(bounds.getWidth()) * (int) StatusLine::fontHeight)
                << "every line shown";
        }
        EXPECT_EQ(view.statusLine.getTooltip(), longText);
        // Both columns stand above it.
        EXPECT_LE(view.leftViewport.getBottom(), bounds.getY());
        EXPECT_LE(view.rollGroup.getBottom(), bounds.getY());

        // A short text gives the rows back.
        const bool longTakesLines = view.statusLine.linesAt(bounds.getWidth()) > 1;
        view.statusLine.setText("Proyecto guardado", juce::dontSendNotification);
        EXPECT_EQ(view.statusLine.getHeight(), view.statusLine.preferredHeight(bounds.getWidth()));
        // If the long text already fits on one line at this width, both heights are equal and a
        // strict comparison would fail.
        if (longTakesLines)
        {
            EXPECT_LT(view.statusLine.getHeight(), bounds.getHeight());
        }
    }
    // The editor goes before the stored language changes, and "auto" keeps the Spanish setting
    // from reaching later tests.
    editor.reset();
    writeLanguageSetting("Tessaran", "auto");
}
