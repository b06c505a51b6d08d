#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/widgets/FilmStrip.h"
#include "editor/widgets/ShowingWatcher.h"

#include <functional>

class PluginProcessor;

/** The tape deck's moving parts, drawn over the deck photograph of the FX page: two reels, the head block
    and the capstan, and the empty deck that covers them while the tape section is switched out.

    The reels turn while the host plays and the plug-in is not bypassed. They speed up when playback starts,
    run at one of two speeds chosen by the tape-speed switch, and slow down and stop on the frame they reached
    when playback stops. The formula switch cross-fades between two sets of reel pictures; the tape-mode
    switch fades the empty deck in and out. Everything is read from the processor; the component has no
    controls of its own.

    Drawing costs only what moves: while the reels turn, only the reel and capstan rectangles are repainted
    (and not even those while the empty deck hides them); standing still, nothing is repainted. The timers
    run only while the component is on screen; the state is kept while it is off screen.

    The state is public so that the owner and the tests can inspect it.
*/
class TapeFXAnimation : public juce::Component,
                        public juce::Button::Listener,
                        public juce::Slider::Listener,
                        public juce::MultiTimer
{
public:
    explicit TapeFXAnimation (PluginProcessor& processor);
    ~TapeFXAnimation() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void buttonClicked (juce::Button*) override {}
    void sliderValueChanged (juce::Slider*) override {}
    void timerCallback (int timerID) override;

    enum Timers
    {
        leftReelTimer = 0,  // 25 ms while the reels turn: left reel and capstan
        rightReelTimer = 1, // 17 ms while the reels turn: right reel
        transportTimer = 2, // 10 ms: play state, bypass and speed
        fadeTimer = 3       // 40 ms: empty deck and formula cross-fade
    };

    // Rectangles in deck-picture pixels (twice the design size).
    static inline const juce::Rectangle<int> leftReelPicture { 97, 110, 604, 342 };
    static inline const juce::Rectangle<int> rightReelPicture { 868, 110, 605, 342 };
    static inline const juce::Rectangle<int> headBlockPicture { 644, 319, 281, 265 };
    static inline const juce::Rectangle<int> capstanPicture { 709, 387, 150, 201 };

    PluginProcessor& processor;

    // The pictures by formula (0, 1). Formula 0 shows the supply reel printed 900, formula 1 the one printed 456.
    static constexpr const char* leftReelStrips[2] { "fx_reel_left_900_png", "fx_reel_left_456_png" };
    static constexpr const char* rightReelStrips[2] { "fx_reel_right_900_png", "fx_reel_right_456_png" };
    static constexpr const char* capstanStrip = "fx_capstan_png";
    static constexpr const char* headBlockImage = "fx_head_block_png";
    static constexpr const char* emptyDeckImage = "fx_empty_deck_png";

    int leftFrameCount = 90; // left reel and capstan
    int rightFrameCount = 60;

    // Strips by formula (0, 1): a frame is decoded only when no resampled copy of it is at hand, so only the
    // frames shown cost memory, and only at the size shown.
    FilmStrip leftFrames[2] { { leftReelStrips[0], leftFrameCount }, { leftReelStrips[1], leftFrameCount } };
    FilmStrip rightFrames[2] { { rightReelStrips[0], rightFrameCount }, { rightReelStrips[1], rightFrameCount } };
    FilmStrip capstanFrames { capstanStrip, leftFrameCount };
    FilmStrip headBlock { headBlockImage, 1 };
    FilmStrip emptyDeck { emptyDeckImage, 1 };
    float leftPosition = 0.0f;
    float rightPosition = 0.0f;
    bool lastPlaying = false;
    bool lastBypassed = false;
    bool accelerating = false;
    bool decelerating = false;
    bool slowingToNewSpeed = false; // the fall ends at speed 1 instead of stopping the reels
    float speed = 0.6f;              // frames per reel tick beyond a constant 0.5
    float targetSpeed = 2.0f;
    int lastSpeedSetting = -1;
    int speedFor15Ips = 1;
    int speedFor30Ips = 2;
    float emptyDeckLevel = 0.0f;
    float formulaLevel[2] { 0.0f, 0.0f };
    float fullLevel = 1.0f;
    /** The reels turn: the reel timers run whenever the component is on screen. */
    bool reelsTurning = false;

    // Where the last paint put each part (page pixels).
    juce::Rectangle<float> leftReelArea, rightReelArea, capstanArea, headBlockArea;

    /** Told of every area the animation asks to have repainted (a seam for tests; empty in the product). */
    std::function<void (juce::Rectangle<int>)> repaintObserver;

private:
    void transportTick();
    void fadeTick();
    void advanceLeftReel();
    void advanceRightReel();
    void setReelsTurning (bool shouldTurn);
    void syncLevelsWithSwitches();
    void showingChanged (bool isShowing);
    /** False while the empty deck lies over the reels at full level and hides every reel movement. */
    bool reelsVisible() const noexcept;
    void requestRepaint (juce::Rectangle<float> area);
    void drawReels (juce::Graphics&, const FilmStrip (&frames)[2], float position, juce::Rectangle<float> area,
                    int formula) const;

    ShowingWatcher showingWatcher { *this, [this] (bool isShowing) { showingChanged (isShowing); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeFXAnimation)
};
