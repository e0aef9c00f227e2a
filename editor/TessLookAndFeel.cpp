#include "editor/TessLookAndFeel.h"

juce::Font tessFont(float height, int style) { return juce::Font(height, style); }

TessLookAndFeel::TessLookAndFeel()
{
    setDefaultSansSerifTypefaceName(defaultSansSerifName());
    buildSkinImages();
    setColours();
}

TessLookAndFeel::~TessLookAndFeel() = default;

juce::String TessLookAndFeel::defaultSansSerifName()
{
#if JUCE_WINDOWS
    return "Segoe UI";
#else
    return "DejaVu Sans";
#endif
}

bool TessLookAndFeel::isPrimary(const juce::Component& component)
{
    return (bool) component.getProperties().getWithDefault("principal", false);
}

void TessLookAndFeel::markPrimary(juce::Button& button)
{
    button.getProperties().set("principal", true);
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(0xff1b1608));
    button.setColour(juce::TextButton::textColourOnId, juce::Colour(0xff1b1608));
}

void TessLookAndFeel::markSubgroup(juce::GroupComponent& group) { group.getProperties().set("subgrupo", true); }

void TessLookAndFeel::buildSkinImages() {}

void TessLookAndFeel::setColours()
{
    static constexpr std::pair<int, juce::uint32> palette[] = {
        { juce::Label::textColourId, 0xffd8cfbb },
        { juce::ComboBox::backgroundColourId, 0xff232733 },
        { juce::ComboBox::textColourId, 0xfff5ebd7 },
        { juce::ComboBox::outlineColourId, 0xff8a6d2b },
        { juce::ComboBox::arrowColourId, 0xffc9a227 },
        { juce::TextButton::buttonColourId, 0xff2a2e3a },
        { juce::TextButton::buttonOnColourId, 0xff6b5518 },
        { juce::TextButton::textColourOffId, 0xfff5ebd7 },
        { juce::TextButton::textColourOnId, 0xfffff6e0 },
        { juce::Slider::thumbColourId, 0xffc9a227 },
        { juce::Slider::trackColourId, 0xff3a3f52 },
        { juce::Slider::textBoxTextColourId, 0xfff5ebd7 },
        { juce::Slider::textBoxBackgroundColourId, 0xff232733 },
        { juce::Slider::textBoxOutlineColourId, 0xff4a5062 },
        { juce::ToggleButton::textColourId, 0xffd8cfbb },
        { juce::ToggleButton::tickColourId, 0xffc9a227 },
        { juce::TabbedComponent::backgroundColourId, 0x00000000 },
        { juce::TabbedComponent::outlineColourId, 0x808a6d2b },
        { juce::TabbedButtonBar::frontTextColourId, 0xffc9a227 },
        { juce::TextEditor::backgroundColourId, 0xff101218 },
        { juce::TextEditor::textColourId, 0xffd8cfbb },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0xffc9a227 },
        { juce::GroupComponent::textColourId, 0xffc9a227 },
        { juce::GroupComponent::outlineColourId, 0xff5a4d24 },
        { juce::PopupMenu::backgroundColourId, 0xff171a22 },
        { juce::PopupMenu::textColourId, 0xfff5ebd7 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff6b5518 },
        { juce::PopupMenu::highlightedTextColourId, 0xfffff6e0 },
        { juce::PopupMenu::headerTextColourId, 0xffc9a227 },
    };
    for (const auto& [id, argb] : palette)
        setColour(id, juce::Colour(argb));
}
