/*
 * Builds the bar's controls, binds them to the processor's parameters on the first showing and
 * draws the veil over them. While the bar shows, one timer compares the section looks with the
 * tape and bypass state and the other moves veilAlpha toward its end value. buttonClicked sets the
 * looks of a section's inner controls when its switch changes, and applyInactiveLooks takes them
 * over while the section is on. Layout scales places given in image pixels to the bar's size, and
 * the same veil rectangle serves both repainting and drawing.
 */
#include "editor/BarGUI.h"

#include "common/Identifiers.h"
#include "editor/widgets/EmbeddedImages.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <tuple>

namespace
{
constexpr int inactiveLookMs = 200;
constexpr int veilMs = 25;
// From 0 to fullVeil, 0.4, this takes eight steps, which at 25 ms each make up the 200 ms fade.
constexpr double veilStep = 0.05;

/** Where a control goes, in background-image pixels, and how its look is placed inside it. */
struct Placement
{
    float x, y, w, h;
    float drawWidth = 0.0f, drawHeight = 0.0f, centreX = 0.0f, centreY = 0.0f;
};

/** A switch look shows its off picture for on while it is inactive. */
bool isInactive (const LAFs::ButtonLAF& look)
{
    return look.onImage == look.offImage;
}

// The inactive rule runs five times a second; a look is told only when its state really changes, so that an
// idle bar repaints nothing. Comparing with the look itself (not with a remembered value) keeps the rule
// right after a reload of the look's pictures, which makes a switch look active again.
void setInactiveIfChanged (LAFs::ButtonLAF& look, bool inactive)
{
    // The look holds no separate flag here: equal on and off pictures are the inactive state, so
    // that is what gets compared.
    if (isInactive (look) != inactive)
        look.setInactive (inactive);
}

void setInactiveIfChanged (LAFs::SliderLAF& look, bool inactive)
{
    if ((look.inactive != 0) != inactive)
        look.setInactive (inactive);
}
} // namespace

BarGUI::BarGUI (PluginProcessor& p)
    : juce::AudioProcessorEditor (p), pluginProcessor (p), lofiButton (Identifiers::loFi),
      lofiRangeSlider (Identifiers::loFiRange), modulationButton (Identifiers::modulationActive),
      modModeSlider (Identifiers::modulationMode), flangeButton (Identifiers::flange),
      flutterSlider (Identifiers::flutter), wowSlider (Identifiers::wow), delayButton (Identifiers::delayActive),
      delayIpsSlider (Identifiers::delayRate), feedbackSlider (Identifiers::delayFeedback),
      offsetSlider (Identifiers::delayOffset), blendSlider (Identifiers::delayBlend),
      lowPassSlider (Identifiers::delayLowPass), highPassSlider (Identifiers::delayHighPass)
{
    addMouseListener (this, true);
    barBackground = EmbeddedImages::load ("bar_background_png");
    // The panel covers the whole bar at the editor's fixed aspect ratio, so nothing behind it shows.
    setOpaque (barBackground.isValid());

    lofiButton.hitArea = { 0.0f, 0.0f, 0.6f, 1.0f };
    delayIpsSlider.hitMode = 1;
    delayIpsSlider.hitRect = { 0.0f, 0.0f, 0.35f, 1.0f };
    modModeLook.showValueLabel = false;

    setUpButton (modulationButton, modulationLook);
    // Called by hand because nothing has been clicked yet. It gives the inner looks the state that
    // fits a switch that is off; if binding later turns the switch on, the change calls
    // buttonClicked again, and if not, this state stays right.
    buttonClicked (&modulationButton);
    setUpSlider (modModeSlider, modModeLook);
    setUpButton (fastButton, hitAreaLook);
    setUpButton (slowButton, hitAreaLook);
    setUpSlider (flutterSlider, flutterLook);
    setUpSlider (wowSlider, wowLook);
    setUpButton (flangeButton, flangeLook);
    setUpButton (lofiButton, lofiLook);
    setUpSlider (lofiRangeSlider, lofiRangeLook);
    setUpSlider (delayIpsSlider, delayIpsLook);
    setUpSlider (feedbackSlider, feedbackLook);
    setUpSlider (offsetSlider, offsetLook);
    setUpSlider (blendSlider, blendLook);
    setUpSlider (lowPassSlider, lowPassLook);
    setUpSlider (highPassSlider, highPassLook);
    setUpButton (delayButton, delayLook);
    buttonClicked (&delayButton);

    // The timers start when the bar comes on screen; their work runs once now.
    applyInactiveLooks();
    stepVeil();
    // Replaces whatever the single step above produced with the end value, so a bar built while
    // Tape SW is 1 starts fully veiled instead of partway through a fade.
    veilAlpha = tapeMode() == 1 ? fullVeil : 0.0f;
}

BarGUI::~BarGUI()
{
    for (int id : { inactiveLookTimer, veilTimer })
        stopTimer (id);
    // The attachments refer to the controls and to the parameter state, so they must go while both
    // still exist. A vector doesn't promise an order for destroying its elements; taking them from
    // the back makes it the reverse of binding.
    while (! attachments.empty())
        attachments.pop_back();
}

void BarGUI::setUpButton (juce::Button& button, juce::LookAndFeel& look)
{
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&look);
    addAndMakeVisible (button);
    button.addListener (this);
}

void BarGUI::setUpSlider (juce::Slider& slider, juce::LookAndFeel& look)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setLookAndFeel (&look);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

void BarGUI::makeAttachments()
{
    auto& state = pluginProcessor.apvts;
    auto button = [this, &state] (const juce::String& id, juce::Button& control)
    {
        attachments.push_back ({ std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, id,
                                                                                                        control),
                                 nullptr });
    };
    auto slider = [this, &state] (const juce::String& id, juce::Slider& control)
    {
        // A knob whose id names no parameter is left unbound and adds no entry to the list.
        if (state.getParameter (id) != nullptr)
            attachments.push_back (
                { nullptr, std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, id, control) });
    };

    // Four switches and ten knobs. The fast and slow hit areas have no binding of their own, since
    // they act through modModeSlider.
    attachments.reserve (14);
    button (Identifiers::modulationActive, modulationButton);
    slider (Identifiers::modulationMode, modModeSlider);
    slider (Identifiers::wow, wowSlider);
    slider (Identifiers::flutter, flutterSlider);
    button (Identifiers::flange, flangeButton);
    button (Identifiers::loFi, lofiButton);
    slider (Identifiers::loFiRange, lofiRangeSlider);
    button (Identifiers::delayActive, delayButton);
    slider (Identifiers::delayFeedback, feedbackSlider);
    slider (Identifiers::delayOffset, offsetSlider);
    slider (Identifiers::delayBlend, blendSlider);
    slider (Identifiers::delayRate, delayIpsSlider);
    slider (Identifiers::delayLowPass, lowPassSlider);
    slider (Identifiers::delayHighPass, highPassSlider);
}

void BarGUI::showingChanged (bool isShowing)
{
    // An empty attachment list marks the first showing, so later showings don't bind again.
    // Binding has to come ahead of applyInactiveLooks, which reads the toggle states that binding
    // sets.
    if (! isShowing)
    {
        stopTimer (inactiveLookTimer);
        stopTimer (veilTimer);
        return;
    }

    // Bound on the first showing: the controls take the parameters' values, as when they were built.
    if (attachments.empty())
        makeAttachments();

    // Back on screen the bar shows the current state at once, without a fade.
    applyInactiveLooks();
    veilAlpha = tapeMode() == 1 ? fullVeil : 0.0f;
    startTimer (inactiveLookTimer, inactiveLookMs);
    startTimer (veilTimer, veilMs);
}

int BarGUI::tapeMode() const
{
    // The stored value is cut to a whole number. 0 and 1 are the modes the veil reacts to; any
    // other value would still dim the section switches but leave the veil where it is.
    return (int) pluginProcessor.params.tapeSw.load();
}

void BarGUI::timerCallback (int timerID)
{
    if (timerID == inactiveLookTimer)
        applyInactiveLooks();
    else if (timerID == veilTimer)
        stepVeil();
}

void BarGUI::applyInactiveLooks()
{
    const bool dim = tapeMode() != 0 || (int) pluginProcessor.params.bypass.load() != 0;

    setInactiveIfChanged (lofiLook, dim);
    setInactiveIfChanged (modulationLook, dim);
    // The inner looks are touched only while their section is on. With the section off and Tape SW
    // at 0, buttonClicked has made them inactive; without this test, dim being false would make
    // them look active again at the next tick.
    if (modulationButton.getToggleState())
    {
        setInactiveIfChanged (modModeLook, dim);
        setInactiveIfChanged (flangeLook, dim);
    }
    setInactiveIfChanged (delayLook, dim);
    if (delayButton.getToggleState())
        setInactiveIfChanged (delayIpsLook, dim);
}

void BarGUI::stepVeil()
{
    const auto mode = tapeMode();
    // The end values are tested first and the sum is clamped to them, so the comparison with
    // fullVeil or 0 becomes exact. Once it holds, the method returns early and the timer causes no
    // more repaints.
    if (mode == 1 && veilAlpha != fullVeil)
        veilAlpha = (float) std::min ((double) fullVeil, (double) veilAlpha + veilStep);
    else if (mode == 0 && veilAlpha != 0.0f)
        veilAlpha = (float) std::max (0.0, (double) veilAlpha - veilStep);
    else
        return;

    repaint (veilArea().getSmallestIntegerContainer());
}

void BarGUI::buttonClicked (juce::Button* button)
{
    // Reached by clicks and also when an attachment toggles a switch after a host change, so the
    // inner looks follow automation as well.
    if (button == &delayButton)
    {
        delayIpsLook.setInactive (! delayButton.getToggleState() && tapeMode() == 0);
        repaint();
    }
    else if (button == &modulationButton)
    {
        const bool inactive = ! modulationButton.getToggleState() && tapeMode() == 0;
        modModeLook.setInactive (inactive);
        flangeLook.setInactive (inactive);
        repaint();
    }
    else if (button == &fastButton)
    {
        // Moving the knob, not the parameter, keeps a single route: the knob's attachment passes
        // the value on. A second click on the same area sets the value already there and changes
        // nothing.
        modModeSlider.setValue (0.0, juce::sendNotificationAsync);
    }
    else if (button == &slowButton)
    {
        modModeSlider.setValue (1.0, juce::sendNotificationAsync);
    }
}

void BarGUI::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Image pixels to bar pixels, in the order x x 0.5 x W / 784 (and the same with h / 177).
    const auto sx = [w] (float v) { return v * 0.5f * w / 784.0f; };
    // At 784 x 177 image pixels are simply halved: the LO-FI switch at 138, 48 with size 200 x 35
    // gets 69, 24 and 100 x 17, the fraction being dropped by place.
    const auto sy = [h] (float v) { return v * 0.5f * h / 177.0f; };
    auto place = [&sx, &sy] (juce::Component& c, const Placement& p)
    { c.setBounds ((int) sx (p.x), (int) sy (p.y), (int) sx (p.w), (int) sy (p.h)); };

    // The slow and fast areas share hitAreaLook, which keeps the geometry set last, so their two
    // rows need the same width and height.
    const std::tuple<juce::Button*, LAFs::ButtonLAF*, Placement> buttons[] = {
        { &lofiButton, &lofiLook, { 138, 48, 200, 35 } },
        { &modulationButton, &modulationLook, { 407, 48, 200, 35 } },
        { &slowButton, &hitAreaLook, { 540, 155, 67.5f, 33 } },
        { &fastButton, &hitAreaLook, { 540, 218, 67.5f, 33 } },
        { &flangeButton, &flangeLook, { 292, 150, 102, 102 } },
        { &delayButton, &delayLook, { 1054, 48, 200, 35 } },
    };
    for (const auto& [button, look, placement] : buttons)
    {
        place (*button, placement);
        look->setImageGeometry ((float) button->getWidth(), (float) button->getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
    }

    // The four extra numbers in some rows are the drawn size, scaled like the bounds, and the
    // centre, passed on unscaled. Rows without them pass zeros.
    const std::tuple<juce::Slider*, LAFs::SliderLAF*, Placement> sliders[] = {
        { &lofiRangeSlider, &lofiRangeLook, { 148, 155, 90, 140 } },
        { &modModeSlider, &modModeLook, { 545, 167, 67.5f, 84, 29.7f, 36.96f, 0.5f, 1.0f } },
        { &wowSlider, &wowLook, { 440, 155, 90, 140 } },
        { &flutterSlider, &flutterLook, { 615, 155, 90, 140 } },
        { &feedbackSlider, &feedbackLook, { 877, 155, 89, 140 } },
        { &offsetSlider, &offsetLook, { 1034, 155, 89, 140 } },
        { &blendSlider, &blendLook, { 1189, 155, 91, 140 } },
        { &delayIpsSlider, &delayIpsLook, { 1345, 148, 228, 120 } },
        { &highPassSlider, &highPassLook, { 834, 48, 120, 70, 34, 34, 0.5f, 0.0f } },
        { &lowPassSlider, &lowPassLook, { 1339, 48, 120, 70, 34, 34, 0.5f, 0.0f } },
    };
    for (const auto& [slider, look, placement] : sliders)
    {
        place (*slider, placement);
        const auto sh = (float) slider->getHeight();
        look->setImageGeometry ((float) slider->getWidth(), sh, sx (placement.drawWidth), sy (placement.drawHeight),
                                placement.centreX, placement.centreY);
        // The sensitivity is the drag distance in pixels for the full range. A knob 70 high needs
        // 140, while the two-position mode switch at 42 high needs only 33.
        slider->setMouseDragSensitivity ((int) (sh * (slider == &modModeSlider ? 0.8f : 2.0f)));
    }
}

void BarGUI::paint (juce::Graphics& g)
{
    if (! barBackground.isValid())
        return;
    const auto w = getWidth();
    // Multiplying before the integer division keeps the ratio: with a 1568 x 354 image, a width of
    // 784 gives 177. The validity test above also keeps the divisor from being zero.
    const auto backgroundHeight = w * barBackground.getHeight() / barBackground.getWidth();
    g.drawImage (barBackground, { 0.0f, 0.0f, (float) w, (float) backgroundHeight },
                 juce::RectanglePlacement::stretchToFit);
    // The bar is opaque: should a host force a taller window than the aspect ratio allows, the rest is black,
    // as the editor's own background.
    if (backgroundHeight < getHeight())
    {
        g.setColour (juce::Colours::black);
        g.fillRect (0, backgroundHeight, w, getHeight() - backgroundHeight);
    }
}

juce::Rectangle<float> BarGUI::veilArea() const
{
    // stepVeil repaints this area and paintOverChildren fills it, so a change here reaches both
    // and no stale edge is left behind.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    return { w * 0.05f, 0.0f, w * 0.9f, h * 0.88f };
}

void BarGUI::paintOverChildren (juce::Graphics& g)
{
    if (veilAlpha <= 0.0f)
        return;
    // No colour is chosen, so the fill uses the graphics context's initial black at this opacity.
    // It is drawn after the children because the controls would otherwise cover it.
    g.setOpacity (veilAlpha);
    g.fillRect (veilArea());
}
