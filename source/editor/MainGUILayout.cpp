#include "editor/MainGUI.h"

#include "editor/widgets/PrescaledImages.h"
#include "processor/PluginProcessor.h"

namespace
{
/** A place on the page in background-image units (twice the design size), with the drawn size and centre the
    look of a slider gets (0: the look's default). */
struct Place
{
    juce::Component* control;
    LAFs::SliderLAF* sliderLook;
    LAFs::ButtonLAF* buttonLook;
    float x, y, w, h;
    float drawWidth = 0.0f, drawHeight = 0.0f, centreX = 0.0f, centreY = 0.0f;
};
} // namespace

void MainGUI::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // Horizontal terms in single precision; vertical ones as single-precision products over 255 in double.
    auto horizontal = [width] (float units) { return units * 0.5f * width / 784.0f; };
    auto vertical = [height] (float units) { return (double) (units * 0.5f * height) / 255.0; };

    const Place places[] = {
        { &leftMeter, nullptr, nullptr, 392, 50, 404, 203 },
        { &rightMeter, nullptr, nullptr, 796, 50, 404, 203 },
        { &screwSlider, &screwLook, nullptr, 761, 210, 70, 70, 30, 30, 0.5f, 0.0f },
        { &linkButton, nullptr, &linkLook, 764, 463, 66, 40 },
        { &inputSlider, &inputLook, nullptr, 481, 277, 160, 230 },
        { &outputSlider, &outputLook, nullptr, 939, 277, 160, 230 },
        { &preButton, nullptr, &hitAreaLook, 188, 130, 67.5f, 35 },
        { &shelfPositionSlider, &shelfPositionLook, nullptr, 188, 149, 67.5f, 84, 29.7f, 36.96f, 0.5f, 1.0f },
        { &postButton, nullptr, &hitAreaLook, 188, 205, 67.5f, 35 },
        { &lowShelfButton, nullptr, &lowShelfLook, 60, 85, 120, 34 },
        { &lowShelfGainSlider, &lowShelfGainLook, nullptr, 101, 140, 93, 130 },
        { &highShelfButton, nullptr, &highShelfLook, 255, 85, 120, 34 },
        { &highShelfGainSlider, &highShelfGainLook, nullptr, 245, 140, 93, 130 },
        { &tapeModeSlider, &tapeModeLook, nullptr, 734, 273, 118, 190 },
        { &formulaSlider, &formulaLook, nullptr, 1266, 139, 205, 101 },
        { &ipsSlider, &ipsLook, nullptr, 1266, 320, 205, 101 },
        { &lowBiasButton, nullptr, &lowBiasLook, 60, 268, 120, 34 },
        { &lowBiasSlider, &lowBiasAmountLook, nullptr, 101, 322, 93, 130 },
        { &highBiasButton, nullptr, &highBiasLook, 255, 268, 120, 34 },
        { &highBiasSlider, &highBiasAmountLook, nullptr, 245, 322, 93, 130 },
        // Never shown: the EQ response view over the meter bridge.
        { &responseView, nullptr, nullptr, 392, 50, 808, 203 },
    };

    for (const auto& place : places)
    {
        place.control->setBounds ((int) horizontal (place.x), (int) vertical (place.y), (int) horizontal (place.w),
                                  (int) vertical (place.h));
        const auto w = (float) place.control->getWidth();
        const auto h = (float) place.control->getHeight();

        if (place.sliderLook != nullptr)
            place.sliderLook->setImageGeometry (w, h, horizontal (place.drawWidth), (float) vertical (place.drawHeight),
                                                place.centreX, place.centreY);
        else if (place.buttonLook != nullptr)
            place.buttonLook->setImageGeometry (w, h, 0.0f, 0.0f, 0.0f, 0.0f);
    }

    shelfPositionSlider.setMouseDragSensitivity (juce::jmax (1, (int) (0.8f * (float) shelfPositionSlider.getHeight())));
}

void MainGUI::paint (juce::Graphics& g)
{
    const int w = getWidth();

    // Painted again under the meters at every needle step: each picture is resampled once for its size.
    const int backgroundHeight = w * imageHeight / imageWidth;
    PrescaledImages::draw (g, mainBackground, 0, juce::Rectangle<int> (0, 0, w, backgroundHeight).toFloat());
    // The page is opaque: should a host force a taller window than the aspect ratio allows, the rest is
    // black, as the editor's own background.
    if (backgroundHeight < getHeight())
    {
        g.setColour (juce::Colours::black);
        g.fillRect (0, backgroundHeight, w, getHeight() - backgroundHeight);
    }

    const auto whole = getLocalBounds().toFloat();
    if (pluginProcessor.params.bypass.load() != 0.0f)
        PrescaledImages::draw (g, bypassOverlay, 0, whole);
    else if (meterThemeButton.getToggleState())
        PrescaledImages::draw (g, classicOverlay, 0, whole);
}
