// The editor window's size: the stored width and panel states, the limits of the display and the fixed aspect.

#include "editor/PluginEditor.h"

#include "common/Identifiers.h"
#include "common/NumberParser.h"
#include "editor/widgets/DesktopQueries.h"
#include "processor/PluginProcessor.h"

namespace
{
// Without any display there is nothing to fit into: no limit from it.
constexpr int unlimited = 1 << 24;
} // namespace

juce::Rectangle<int> PluginEditor::displayArea() const
{
    return DesktopQueries::displayUserArea (localAreaToGlobal (getLocalBounds()));
}

void PluginEditor::applyStoredSize()
{
    // The stored settings arrive with projects and preset files: numbers are read as outside text, and a width
    // beyond any display is cut before it becomes a pixel count.
    const auto storedWidth = NumberParser::toDouble (processor.getExtraValue (Identifiers::windowWidth,
                                                                              Identifiers::extraTag), 0.0);
    float w = (float) juce::jmin (storedWidth, (double) unlimited);
    if (! (w > 0.0f))
        w = PluginGUI::designWidth;
    int Wi = (int) w;

    // Stored as toggle + 1; 0 (or nothing) means never stored.
    const auto storedToggle = [this] (const juce::String& id)
    {
        return juce::jlimit (0, 3, NumberParser::toInt (processor.getExtraValue (id, Identifiers::extraTag), 0));
    };

    int fx = storedToggle (Identifiers::expandFx) - 1;
    if (fx == -1)
        fx = pageContainer.defaultFxExpanded;
    pageContainer.expandFxButton.setToggleState (fx != 0, juce::dontSendNotification);

    int lb = storedToggle (Identifiers::expandLowerBar) - 1;
    if (lb == -1)
        lb = pageContainer.defaultLowerBarExpanded;
    pageContainer.expandLowerBarButton.setToggleState (lb != 0, juce::dontSendNotification);

    const float H = PluginGUI::logicalHeightFor (fx != 0, lb != 0);
    processor.editorHeight = H;

    int hp = (int) (w / PluginGUI::designWidth * H);

    const auto area = displayArea();
    if (! area.isEmpty())
    {
        const auto dw = (float) area.getWidth();
        const auto dh = (float) area.getHeight();
        if ((float) Wi > 0.9f * dw)
        {
            Wi = (int) (0.9f * dw);
            hp = (int) ((float) Wi / PluginGUI::designWidth * H);
        }
        if ((float) hp > 0.9f * dh)
        {
            hp = (int) (0.9f * dh);
            Wi = (int) ((float) hp / H * PluginGUI::designWidth);
        }
    }

    setBounds (getX(), getY(), Wi, hp);
    repaint();
}

void PluginEditor::updateResizeLimits()
{
    setResizable (true, true);

    const auto area = displayArea();
    lastDisplayArea = area;

    const float H = processor.editorHeight;
    if (area.isEmpty())
    {
        setResizeLimits ((int) PluginGUI::designWidth, (int) H, unlimited, unlimited);
    }
    else
    {
        const auto dw = (float) area.getWidth();
        const auto dh = (float) area.getHeight();
        setResizeLimits ((int) juce::jmin (0.9f * dw, PluginGUI::designWidth), (int) juce::jmin (0.9f * dh, H),
                         (int) (0.9f * dw), (int) (0.9f * dh));
    }

    addAndMakeVisible (pageContainer);
}

void PluginEditor::updateSizeAndAspect()
{
    applyStoredSize();
    updateResizeLimits();
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio (juce::jmax (0.0, (double) PluginGUI::designWidth / processor.editorHeight));
    setBounds (getX(), getY(), getWidth() + 1, getHeight() + 1);
    applyStoredSize();
}

void PluginEditor::moved()
{
    const auto area = displayArea();
    if (! area.isEmpty() && area != lastDisplayArea)
        updateResizeLimits();
}
