#pragma once
/*  The check that a laid-out view looks sane: every visible child lies inside
    its parent and overlaps none of its visible siblings, throughout the tree.

    Left out, because they are meant to overlap or to reach beyond: the resizer
    corner, the tooltip window, group frames (the controls of a group lie on
    top of its frame), decorations that take no mouse clicks (the tab bar's
    shade behind the front tab), the parts of a viewport and what it scrolls,
    a table's header (it scrolls with the table).
*/
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <vector>

namespace child_bounds
{
inline bool takesPart(const juce::Component& child)
{
    bool clicks = false, childClicks = false;
    child.getInterceptsMouseClicks(clicks, childClicks);
    return child.isVisible() && ! child.getBounds().isEmpty() && (clicks || childClicks)
           && dynamic_cast<const juce::ResizableCornerComponent*>(&child) == nullptr
           && dynamic_cast<const juce::TooltipWindow*>(&child) == nullptr
           && dynamic_cast<const juce::GroupComponent*>(&child) == nullptr
           // A table's header scrolls sideways with the table's rows when its columns are wider.
           && ! (dynamic_cast<const juce::TableHeaderComponent*>(&child) != nullptr
                 && dynamic_cast<const juce::TableListBox*>(child.getParentComponent()) != nullptr);
}

inline void expectSane(const juce::Component& parent, const juce::String& path)
{
    const bool isViewport = dynamic_cast<const juce::Viewport*>(&parent) != nullptr;
    const bool scrolled = parent.getParentComponent() != nullptr
                          && dynamic_cast<const juce::Viewport*>(parent.getParentComponent()) != nullptr;
    std::vector<const juce::Component*> shown;
    for (auto* child : parent.getChildren())
        if (takesPart(*child))
            shown.push_back(child);

    for (size_t i = 0; i < shown.size(); ++i)
    {
        const auto name = path + "/" + shown[i]->getName() + "(" + shown[i]->getBounds().toString() + ")";
        if (! isViewport && ! scrolled)
        {
            EXPECT_TRUE(parent.getLocalBounds().contains(shown[i]->getBounds()))
                << name << " outside " << parent.getLocalBounds().toString();
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->getBounds().intersects(shown[j]->getBounds()))
                    << name << " overlaps " << shown[j]->getName() << "(" << shown[j]->getBounds().toString() << ")";
        }
        expectSane(*shown[i], name);
    }
}
}
