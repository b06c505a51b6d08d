#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/widgets/ShowingWatcher.h"

#include <array>
#include <atomic>

class PluginProcessor;

/** Frequency response of the five dynamic EQ bands: over a logarithmic grid from 10 Hz to 20 kHz and a
    decibel grid of plus/minus the stored range, the static response (white, from each active band's set gain)
    and the dynamic one (red, from the gain each band applies at the moment), the area between them shaded.
    Five numbered boxes mark the band frequencies; clicking one sets the band selector; the selected band's
    side-chain pass range is shaded and captioned "SC AREA".

    The peak designs and magnitudes are only asked of JUCE with arguments it accepts: a known sample rate, a
    gain of at least -100 dB and frequencies below half the sample rate (points above are drawn at that limit;
    before the processor has a sample rate every band reads flat). The view refreshes every 100 ms while it is
    on screen and does no work while hidden; its timer runs only then. Message thread, except parameterValueChanged (any thread, touches one atomic flag).
*/
class StaticRCComponent : public juce::Component,
                          public juce::AudioProcessorParameter::Listener,
                          public juce::Timer,
                          public juce::Button::Listener
{
public:
    explicit StaticRCComponent (PluginProcessor& processor);
    ~StaticRCComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    /** Designs the ten band filters from the band settings and the bands' running gains. */
    void updateBandFilters();
    /** Computes both curves for the current size. */
    void computeCurves();
    /** What a tick does while on screen: filters, curves and band boxes brought up to date. */
    void refresh();

    /** The mappings of the plot, in component coordinates. */
    float xForFrequency (float frequency) const;
    float yForDecibels (float decibels) const;
    /** -r, -r/2, 0, r/2, r with r the stored range clamped to 1 ... 12. */
    std::array<float, 5> getAxis() const { return axis; }

    static juce::String frequencyLabel (int frequency);
    static juce::String decibelLabel (float decibels);

    /** The bounds of band box k (0 ... 4) at the current size and band frequency. */
    juce::Rectangle<int> bandBoxFor (int band) const;

    static constexpr int numBands = 5;
    static constexpr int refreshIntervalMs = 100;
    static constexpr std::array<int, 11> gridFrequencies { 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

    struct BandFilter
    {
        juce::dsp::IIR::Filter<float> filter;
        bool bypassed = false;
    };

    juce::Slider* bandSelector = nullptr;
    PluginProcessor* processor;
    std::atomic<bool> parametersChanged { false };
    std::array<BandFilter, numBands> staticBandFilters, dynamicBandFilters;
    juce::Path staticCurve, dynamicCurve;
    const std::array<juce::Colour, numBands> bandColours { juce::Colour (0xff008000), juce::Colour (0xff0000ff),
                                                           juce::Colour (0xffa52a2a), juce::Colour (0xffdaa520),
                                                           juce::Colour (0xff8a2be2) };
    std::array<juce::ToggleButton, numBands> bandButtons;

private:
    /** Designs one peak filter; false (the band reads flat) when the arguments make no filter. */
    static bool designPeak (BandFilter& band, double sampleRate, float frequency, float q, float gain);
    void computeCurve (const std::array<BandFilter, numBands>& filters, juce::Path& curve);
    void layoutBandButtons();
    void updateTimer();
    float bandValue (int band, int index) const;
    int selectedBand() const;

    std::array<float, 5> axis { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f };
    double sampleRate = 0.0;

    ShowingWatcher showingWatcher { *this, [this] (bool) { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StaticRCComponent)
};
