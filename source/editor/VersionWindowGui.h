#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/widgets/OpenerLinkButton.h"

class PluginProcessor;

/** The about card: a dark, rounded, translucent card with the maker's logo on the left, a centred block of text
    on the right (product, version, build date, brand line, plug-in format and operating system) and the link
    to the maker's home page along the bottom.

    The editor owns it, adds it hidden, places it and shows it over a blurred picture of itself; the card keeps
    the two flags through which the editor drives it (aboutRequested: 1 to show, 0 to close; aboutShownState:
    the request the editor applied last, -1 before its first tick).
*/
class VersionWindowGui : public juce::AudioProcessorEditor
{
public:
    explicit VersionWindowGui (PluginProcessor& processor);
    ~VersionWindowGui() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The card's text for a build date (as the compiler writes it, "Jul  2 2026"), a plug-in format and an
        operating-system name (only its first seven characters are shown). */
    static juce::String composeText (const juce::String& buildDate, const juce::String& wrapperType,
                                     const juce::String& operatingSystem);

    /** The last four characters of a build date (all of it when it is shorter). */
    static juce::String yearOf (const juce::String& buildDate);

    // Layout of a card of W x H pixels.
    /** The link: 60 % of the width, 7 % of the height, centred, its centre at 95 % of the height. */
    static juce::Rectangle<int> linkBounds (int width, int height);
    /** The logo's square: 30 % of the width, centred at 20 % of the width and half the height. */
    static juce::Rectangle<float> logoBounds (float width, float height);
    /** The text box at the right edge, full height, 80 % of the height wide (at most the width). */
    static juce::Rectangle<int> textBounds (int width, int height);
    /** The text height: 15 at the card's design height of 250. */
    static float textHeight (float height);

    static const juce::String websiteAddress;

    OpenerLinkButton websiteButton;
    juce::String version;
    juce::String buildDate;
    juce::String buildYear;
    int aboutRequested = 0;
    int aboutShownState = -1;
    int designWidth = 500;
    int designHeight = 250;
    PluginProcessor* processor;
    juce::Image logoImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionWindowGui)
};
