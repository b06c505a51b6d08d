/*
 * Builds an about card whose geometry is computed as fractions of its current size, so it scales
 * with whatever bounds it is given. The constructor fixes the build strings and loads the logo,
 * resized() places the link, and paint() draws card, logo and text in that order. The static
 * helpers depend on their arguments and constants, not on a card instance.
 */
#include "editor/VersionWindowGui.h"

#include "common/Identifiers.h"
#include "editor/widgets/EmbeddedImages.h"
#include "platform/JuceCompat.h"
#include "processor/PluginProcessor.h"

const juce::String VersionWindowGui::websiteAddress ("https://www.brevandt.example/");

VersionWindowGui::VersionWindowGui (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      // The address is given at construction: assigning a URL later (setURL) copies its empty post data
      // through a null pointer in this JUCE version.
      websiteButton ("www.brevandt.example", juce::URL (websiteAddress)),
      version (Identifiers::productVersion),
      buildDate (__DATE__),
      buildYear (yearOf (buildDate)),
      processor (&p)
{
    // Calls resized() at once, which is fine here because the link button is a member and already
    // constructed.
    setSize (designWidth, designHeight);

    websiteButton.setTooltip (websiteAddress);
    logoImage = EmbeddedImages::load ("logo_brevandt_png");
    addAndMakeVisible (websiteButton);
}

VersionWindowGui::~VersionWindowGui() = default;

juce::String VersionWindowGui::yearOf (const juce::String& date)
{
    return date.length() > 4 ? date.getLastCharacters (4) : date;
}

juce::String VersionWindowGui::composeText (const juce::String& date, const juce::String& wrapperType,
                                            const juce::String& operatingSystem)
{
    return Identifiers::productName + " v" + Identifiers::productVersion
         + "\n\nBuild date: " + date
         + "\n\n" + juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + yearOf (date) + " Brevandt"
         + "\n\n" + wrapperType + " plug-in for " + operatingSystem.substring (0, 7);
}

juce::Rectangle<int> VersionWindowGui::linkBounds (int width, int height)
{
    const auto W = (float) width;
    const auto H = (float) height;
    // Sizes truncate to whole pixels: at 500 x 250 the link is 300 x 17 with its corner at (100,
    // 229).
    const int bw = (int) (W * 0.6f);
    const int bh = (int) (H * 0.07f);
    return { (int) (W * 0.5f) - bw / 2, (int) (H * 0.95f) - bh / 2, bw, bh };
}

juce::Rectangle<float> VersionWindowGui::logoBounds (float W, float H)
{
    const float s = W * 0.3f;
    return { W * 0.2f - s / 2.0f, H * 0.5f - s / 2.0f, s, s };
}

juce::Rectangle<int> VersionWindowGui::textBounds (int width, int height)
{
    const int tw = juce::jmin (width, (int) ((float) height * 0.8f));
    // At 500 x 250 the box is 200 wide and starts at x = 300; the jmin keeps x from going negative
    // on a narrow card.
    return { width - tw, 0, tw, height };
}

float VersionWindowGui::textHeight (float H)
{
    return 15.0f * H / 250.0f;
}

void VersionWindowGui::resized()
{
    websiteButton.setBounds (linkBounds (getWidth(), getHeight()));
}

void VersionWindowGui::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    g.setColour (juce::Colours::black);
    g.setOpacity (0.8f);
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, W * 0.03f);
    g.setOpacity (1.0f);

    g.setFont (juce::FontOptions (juce::String(), textHeight (H), juce::Font::plain));
    // Images are composited with the current opacity, so this opaque white also keeps the logo
    // from being drawn translucent like the card.
    g.setColour (juce::Colour (0xffffffff));

    if (logoImage.isValid())
        g.drawImage (logoImage, logoBounds (W, H), juce::RectanglePlacement::stretchToFit);

    const auto text = composeText (buildDate, processor->wrapperTypeName, processor->osName);
    // The text has seven lines counting the blank ones, so the limit of ten leaves room for
    // wrapping; scale 1 forbids squeezing the glyphs.
    g.drawFittedText (text, textBounds (getWidth(), getHeight()), juce::Justification::centred, 10, 1.0f);
}
