#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/TapeFXAnimation.h"
#include "editor/widgets/ButtonLAF.h"
#include "editor/widgets/FilmStrip.h"
#include "editor/widgets/ShowingWatcher.h"

class PluginProcessor;

/** The tape-deck page: a photograph of the deck seen from above, its eight lamps lit from the processor's
    state, the animated reels over it, and four of the deck's keys turned into controls.

    POWER switches the plug-in's Bypass (through the editor's Bypass button), 30 IPS toggles the tape speed and
    SYNC and PRE set the tape mode (through the main page's switches). The keys are invisible click areas over
    the photograph; what shows of them is the lamps.

    Lamps: POWER while not bypassed; the others only while not bypassed: 30 IPS at IPS SW 1 with Tape SW 0,
    LOAD and PRE at Tape SW 1, SYNC at Tape SW 0, PLAY and RECORD while the host plays, STOP while it does not.
    The lamps show the state sampled by the lamp timer (every 250 ms), and only lamps that changed are
    repainted. The lamp timer runs only while the page is on screen.

    Designed at 784 x 330; the background and every rectangle below are in picture pixels, twice that size.
*/
class FXGUI : public juce::AudioProcessorEditor,
              public juce::Button::Listener,
              public juce::Slider::Listener,
              public juce::MultiTimer
{
public:
    explicit FXGUI (PluginProcessor& processor);
    ~FXGUI() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override {}
    void timerCallback (int timerID) override;

    enum Lamp
    {
        powerLamp = 0,
        thirtyIpsLamp,
        loadLamp,
        preLamp,
        playLamp,
        recordLamp,
        stopLamp,
        syncLamp,
        numLamps
    };

    enum Timers
    {
        lampTimer = 0 // 250 ms
    };

    /** Bit (1 << lamp) set for every lamp that the processor's state lights now. */
    int readLitLamps() const;

    // Set by the owners after construction. Any of them may be missing (not yet set, or its control is gone):
    // the key that drives it then does nothing.
    juce::Component::SafePointer<juce::Button> bypassButton; // the editor's Bypass toggle
    LAFs::ButtonLAF powerLook { 0, 0, false };
    juce::ToggleButton powerButton;
    juce::Component::SafePointer<juce::Slider> speedSwitch; // the main page's IPS switch
    LAFs::ButtonLAF thirtyIpsLook { 0, 0, false };
    juce::ToggleButton thirtyIpsButton;
    juce::Component::SafePointer<juce::Slider> tapeModeSwitch; // the main page's Tape SW switch
    LAFs::ButtonLAF preLook { 0, 0, false };
    LAFs::ButtonLAF syncLook { 0, 0, false };
    juce::ToggleButton preButton;
    juce::ToggleButton syncButton;

    /** The deck photograph, repainted under the turning reels many times a second: drawn resampled once for its
        size, and decoded only to be resampled. */
    FilmStrip background { "fx_deck_png", 1 };
    juce::Image lampImages[numLamps];
    /** Where each lamp was last drawn, or would have been when dark (page pixels); empty before the first paint. */
    juce::Rectangle<float> lampAreas[numLamps];
    /** The lamps as last sampled by the lamp timer: what paint shows. */
    int shownLamps = 0;

    PluginProcessor& pluginProcessor;
    TapeFXAnimation animation;

private:
    void showingChanged (bool isShowing);

    ShowingWatcher showingWatcher { *this, [this] (bool isShowing) { showingChanged (isShowing); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXGUI)
};
