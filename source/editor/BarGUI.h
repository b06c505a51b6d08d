#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/widgets/ButtonLAF.h"
#include "editor/widgets/MSlider.h"
#include "editor/widgets/MToggleButton.h"
#include "editor/widgets/ShowingWatcher.h"
#include "editor/widgets/SliderLAF.h"

#include <memory>
#include <vector>

class PluginProcessor;

/** The lower bar: the LO-FI, MODULATION and TAPE DELAY sections of the rack panel at the bottom of the editor.

    Every knob and switch is bound to its host parameter; two transparent hit areas over the SLOW/FAST switch
    set Mod. Mode (the upper one Slow, the lower one Fast). While Tape SW or Bypass is on, the three section
    switches look off; while Tape SW is on, a dark veil lies over the bar (fading in and out over 200 ms).
    A section switched off shows its inner switches inactive.

    Geometry is given in the pixels of the 1568 x 354 background image, twice the 784 x 177 design size.

    The bar works only while it is on screen: its timers run then, and its controls are bound to their
    parameters the first time it comes on screen, so a bar that is never shown costs nothing.
*/
class BarGUI : public juce::AudioProcessorEditor,
               public juce::Button::Listener,
               public juce::Slider::Listener,
               public juce::MultiTimer
{
public:
    explicit BarGUI (PluginProcessor& processor);
    ~BarGUI() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override {}

    enum Timers
    {
        inactiveLookTimer = 0, // 200 ms
        veilTimer = 8          // 25 ms
    };

    static constexpr float fullVeil = 0.4f;

    /** The controls' bindings to their parameters (14 once the bar has been on screen, none before). */
    int getNumAttachments() const noexcept { return (int) attachments.size(); }

    PluginProcessor& pluginProcessor;
    float veilAlpha = 0.0f;
    juce::Image barBackground;

    LAFs::ButtonLAF hitAreaLook { 0, 0, false }; // the two SLOW/FAST hit areas; draws nothing
    LAFs::ButtonLAF lofiLook { 3, 0, false };
    MToggleButton lofiButton;
    LAFs::SliderLAF lofiRangeLook { 23, 0 };
    MSlider lofiRangeSlider;
    LAFs::ButtonLAF modulationLook { 3, 0, false };
    MToggleButton modulationButton;
    LAFs::SliderLAF modModeLook { 27, 0 };
    MSlider modModeSlider;
    juce::ToggleButton fastButton; // sets Mod. Mode to 0 (Fast)
    juce::ToggleButton slowButton; // sets Mod. Mode to 1 (Slow)
    LAFs::ButtonLAF flangeLook { 51, 0, false };
    MToggleButton flangeButton;
    LAFs::SliderLAF flutterLook { 24, 0 };
    MSlider flutterSlider;
    LAFs::SliderLAF wowLook { 24, 0 };
    MSlider wowSlider;
    LAFs::ButtonLAF delayLook { 3, 0, false };
    MToggleButton delayButton;
    LAFs::SliderLAF delayIpsLook { 14, 1 };
    MSlider delayIpsSlider;
    LAFs::SliderLAF feedbackLook { 25, 0 };
    MSlider feedbackSlider;
    LAFs::SliderLAF offsetLook { 25, 0 };
    MSlider offsetSlider;
    LAFs::SliderLAF blendLook { 26, 0 };
    MSlider blendSlider;
    LAFs::SliderLAF lowPassLook { 9, 0 };
    MSlider lowPassSlider;
    LAFs::SliderLAF highPassLook { 9, 0 };
    MSlider highPassSlider;

private:
    struct Attachment
    {
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> button;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> slider;
    };

    void setUpButton (juce::Button&, juce::LookAndFeel&);
    void setUpSlider (juce::Slider&, juce::LookAndFeel&);
    void makeAttachments();
    void showingChanged (bool isShowing);
    /** Section switches look off while Tape SW or Bypass is on; so do the inner switches of a section that is on. */
    void applyInactiveLooks();
    void stepVeil();
    juce::Rectangle<float> veilArea() const;
    int tapeMode() const;

    ShowingWatcher showingWatcher { *this, [this] (bool isShowing) { showingChanged (isShowing); } };
    std::vector<Attachment> attachments; // last: destroyed first, in reverse order (see the destructor)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarGUI)
};
