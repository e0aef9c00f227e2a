#pragma once
/*  The check that a laid-out view shows its texts whole: every visible button,
    toggle, label (the combo boxes' and the sliders' text boxes among them),
    group title and tab leaves the room its text needs in the control's own
    font on one line, squeezed no further than the framework's own limit (0.7
    of its width, or the label's minimum horizontal scale). The framework draws
    a longer text cut with an ellipsis, or wrapped and shrunken into the
    control's height: both count as cut.

    The widths follow the framework's drawing code: button text indents, the
    toggle's tick box, the label's border, the combo box's arrow (its label
    already excludes it). A label as tall as several lines of its font wraps
    into them, as the framework does.
    Left out: text editors (they scroll), labels being edited, empty texts and
    the status line (it wraps and shows its whole text as the tooltip).
*/
#include "editor/StatusLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace text_fit
{
struct Cut
{
    juce::String path;
    juce::String text;
    float needed = 0.0f;
    int available = 0;
};

constexpr float frameworkSqueeze = 0.7f; // drawFittedText's default minimum horizontal scale

inline float widthOf(const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat(text); }

inline void check(std::vector<Cut>& cuts, const juce::String& path, const juce::String& text, float needed, int available)
{
    if (text.isNotEmpty() && needed > (float) available + 0.5f)
        cuts.push_back({ path, text, needed, available });
}

inline void collect(juce::Component& c, const juce::String& path, std::vector<Cut>& cuts)
{
    if (! c.isVisible() || c.getWidth() <= 0 || c.getHeight() <= 0)
        return;
    auto& lf = c.getLookAndFeel();
    const auto name = path + "/" + (c.getName().isNotEmpty() ? c.getName() : juce::String(typeid(c).name()));

    if (auto* toggle = dynamic_cast<juce::ToggleButton*>(&c))
    {
        const float fontSize = juce::jmin(15.0f, (float) c.getHeight() * 0.75f);
        const int available = c.getWidth() - (juce::roundToInt(fontSize * 1.1f) + 10) - 2;
        check(cuts, name, toggle->getButtonText(), widthOf(juce::Font(fontSize), toggle->getButtonText()) * frameworkSqueeze,
              available);
    }
    else if (auto* tab = dynamic_cast<juce::TabBarButton*>(&c))
    {
        const auto area = tab->getActiveArea();
        check(cuts, name, tab->getButtonText(), widthOf(juce::Font(13.0f), tab->getButtonText()), area.getWidth());
    }
    else if (auto* button = dynamic_cast<juce::TextButton*>(&c))
    {
        const auto font = lf.getTextButtonFont(*button, button->getHeight());
        const int cornerSize = juce::jmin(button->getHeight(), button->getWidth()) / 2;
        const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
        const int left = juce::jmin(fontHeight, 2 + cornerSize / (button->isConnectedOnLeft() ? 4 : 2));
        const int right = juce::jmin(fontHeight, 2 + cornerSize / (button->isConnectedOnRight() ? 4 : 2));
        check(cuts, name, button->getButtonText(), widthOf(font, button->getButtonText()) * frameworkSqueeze,
              button->getWidth() - left - right);
    }
    else if (auto* header = dynamic_cast<juce::TableHeaderComponent*>(&c))
    {
        // The framework's header cell: 4 px each side, a bold font half the header's height.
        const juce::Font font((float) header->getHeight() * 0.5f, juce::Font::bold);
        for (int i = 0; i < header->getNumColumns(true); ++i)
        {
            const int id = header->getColumnIdOfIndex(i, true);
            check(cuts, name + "#" + header->getColumnName(id), header->getColumnName(id),
                  widthOf(font, header->getColumnName(id)) * frameworkSqueeze, header->getColumnWidth(id) - 8);
        }
    }
    else if (auto* group = dynamic_cast<juce::GroupComponent*>(&c))
    {
        const bool sub = (bool) group->getProperties().getWithDefault("subgrupo", false);
        const auto font = juce::Font(sub ? 12.5f : 13.0f, juce::Font::bold);
        check(cuts, name, group->getText(), widthOf(font, group->getText()), sub ? group->getWidth() : group->getWidth() - 28);
    }
    else if (auto* label = dynamic_cast<juce::Label*>(&c);
             label != nullptr && dynamic_cast<StatusLine*>(label) == nullptr && ! label->isBeingEdited())
    {
        const auto font = lf.getLabelFont(*label);
        const auto area = lf.getLabelBorderSize(*label).subtractedFrom(label->getLocalBounds());
        const float scale = label->getMinimumHorizontalScale() > 0.0f ? label->getMinimumHorizontalScale() : frameworkSqueeze;
        const auto text = label->getText();
        // A label as tall as several lines of its font wraps its words into them at that font
        // (a word's room is lost per line); a text with line breaks is laid out by line.
        const int lines = juce::jmax(1, (int) ((float) area.getHeight() / font.getHeight()));
        const float full = widthOf(font, text) * scale;
        if (! text.containsAnyOf("\r\n"))
            check(cuts, name, text, lines > 1 && text.containsChar(' ') ? full / (float) lines + 2.0f * font.getHeight() : full,
                  area.getWidth());
    }

    if (dynamic_cast<juce::TextEditor*>(&c) != nullptr)
        return;
    for (auto* child : c.getChildren())
        collect(*child, name, cuts);
}

/** Every visible text of `root` and below that is cut at its current size. */
inline std::vector<Cut> cutTexts(juce::Component& root)
{
    std::vector<Cut> cuts;
    for (auto* child : root.getChildren()) // the root itself need not be on screen
        collect(*child, root.getName(), cuts);
    return cuts;
}

inline juce::String describe(const std::vector<Cut>& cuts)
{
    juce::String s;
    for (const auto& cut : cuts)
        s << cut.path << " \"" << cut.text << "\" needs " << juce::String(cut.needed, 1) << " px, has " << cut.available << "\n";
    return s;
}
}
