#pragma once
/*  StatusLine: a label for the sentence an action leaves behind (outcomes,
    failure reasons, file paths, the language message).

    The text wraps at word boundaries into as many lines as its height holds;
    the owner asks `preferredHeight` for the height that shows the whole text
    at a width (up to `maxLines` lines) and is told through `onLinesChanged`
    when a new text needs another number of lines at the current width. Its
    tooltip is always the whole text, so a text longer than the lines it gets
    is still readable.

    It is a juce::Label, so every caller sets its text with setText as before.
    Message thread only.
*/
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class StatusLine : public juce::Label
{
public:
    static constexpr int maxLines = 4;
    static constexpr float fontHeight = 14.0f;

    StatusLine();

    /** Called when a new text needs another number of lines at the current width. */
    std::function<void()> onLinesChanged;

    /** Lines the text takes wrapped at `width` pixels of the label (at least 1). */
    int linesAt(int width) const;
    /** The height that shows the whole text at `width`: its lines, at most maxLines. */
    int preferredHeight(int width) const;
    /** The text laid out (wrapped) in the label's text area of the given width. */
    static juce::TextLayout layoutOf(const juce::String& text, const juce::Font& font, float width);

    juce::String getTooltip() override { return getText(); }
    void paint(juce::Graphics& g) override;

private:
    void textWasChanged() override;
    void resized() override;

    int shownLines = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StatusLine)
};
