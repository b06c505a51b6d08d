// The page container: construction, layout, painting, the IPS lamp rule and the Ctrl+Alt gesture.

#include "editor/PluginGUI.h"

#include "editor/widgets/DesktopQueries.h"
#include "editor/widgets/EmbeddedImages.h"
#include "processor/PluginProcessor.h"

PluginGUI::PluginGUI (PluginProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), fxPage (p), mainPage (p), lowerBar (p)
{
    if (processor.apvts.getParameter (hissSlider.getName()) != nullptr)
        hissAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.apvts, hissSlider.getName(), hissSlider);

    hissLabelImage = EmbeddedImages::load ("hiss_label_png");
    headerImage = EmbeddedImages::load ("header_strip_png");
    bottomTrimImage = EmbeddedImages::load ("bottom_trim_png");

    // Below the toggles and the Hiss knob added further down.
    addAndMakeVisible (fxPage);
    addAndMakeVisible (mainPage);
    addAndMakeVisible (lowerBar);

    addMouseListener (this, true);

    // The controls the Ctrl+Alt gesture neutralises, in this order: the lower bar's Wow, Flutter, Lo-fi Range,
    // DLY HP, DLY LP, DLY FB, DLY Offset and DLY Blend; the main page's LS Gain, HS Gain, Bias LO Range and
    // Bias HI Range; then the Hiss knob.
    juce::Component* const neutralisable[] = { &lowerBar.wowSlider,          &lowerBar.flutterSlider,
                                               &lowerBar.lofiRangeSlider,    &lowerBar.highPassSlider,
                                               &lowerBar.lowPassSlider,      &lowerBar.feedbackSlider,
                                               &lowerBar.offsetSlider,       &lowerBar.blendSlider,
                                               &mainPage.lowShelfGainSlider, &mainPage.highShelfGainSlider,
                                               &mainPage.lowBiasSlider,      &mainPage.highBiasSlider,
                                               &hissSlider };
    for (auto* control : neutralisable)
        addNeutralisableControl (*control);

    // The gesture's timer runs while the container is shown (visibilityChanged); the handler runs once now.
    handleCtrlAlt();

    setupToggle (expandFxButton, expandFxLook);
    setupToggle (expandLowerBarButton, expandLowerBarLook);
    setupSlider (hissSlider, hissLook);

    // The FX page's keys drive the main page's IPS and Tape SW switches; its 30 IPS key follows IPS.
    fxPage.speedSwitch = &mainPage.ipsSlider;
    connectIpsSwitch (mainPage.ipsSlider, fxPage.thirtyIpsButton);
    fxPage.tapeModeSwitch = &mainPage.tapeModeSlider;

    // Looks that follow the colour-blind option, in this order: the main page's LS SW, HS SW, Bias LO SW and
    // Bias HI SW toggles (set 2); the lower bar's Lo-fi SW, Modulation SW and DLY SW toggles (set 3) and its
    // DLY Ips slider (slider set 14).
    for (auto* look : { &mainPage.lowShelfLook, &mainPage.highShelfLook, &mainPage.lowBiasLook, &mainPage.highBiasLook })
        addColourBlindLook (*look, 2);
    for (auto* look : { &lowerBar.lofiLook, &lowerBar.modulationLook, &lowerBar.delayLook })
        addColourBlindLook (*look, 3);
    addColourBlindLook (lowerBar.delayIpsLook, 14);
}

PluginGUI::~PluginGUI()
{
    stopTimer (ctrlAltTimer);
    restoreNeutralisedControls();
    if (ipsSwitch != nullptr)
        ipsSwitch->removeListener (this);
    hissAttachment.reset();
}

void PluginGUI::setupToggle (juce::ToggleButton& toggle, LAFs::ButtonLAF& look)
{
    toggle.setClickingTogglesState (true);
    toggle.setLookAndFeel (&look);
    addAndMakeVisible (toggle);
    toggle.addListener (this);
}

void PluginGUI::setupSlider (juce::Slider& slider, LAFs::SliderLAF& look)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setLookAndFeel (&look);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

float PluginGUI::logicalHeightFor (bool fxExpanded, bool lowerBarExpanded) noexcept
{
    const float h = fxExpanded ? 787.0f : 457.0f;
    return lowerBarExpanded ? h : h - 157.0f;
}

//==============================================================================
void PluginGUI::resized()
{
    const auto W = (float) getWidth();
    const auto h = (float) getHeight();
    const int fx = expandFxButton.getToggleState() ? 1 : 0;
    const int lb = expandLowerBarButton.getToggleState() ? 1 : 0;

    const float H = logicalHeightFor (fx != 0, lb != 0);
    processor.editorHeight = H;

    fxPageArea = { 0, (int) (h * 25.0f / H), (int) W, (int) (h * 330.0f / H) };
    mainPageArea = { 0, (int) ((float) (fx * 330 + 26) * h / H), (int) W, (int) (h * 255.0f / H) };
    lowerBarArea = { 0, (int) ((float) (fx * 330 + 25 + 255) * h / H), (int) W, (int) (h * 177.0f / H) };

    fxPage.setVisible (fx != 0);
    fxPage.setBounds (fxPageArea);
    mainPage.setBounds (mainPageArea);
    lowerBar.setVisible (lb != 0);
    lowerBar.setBounds (lowerBarArea);

    const float toggleWidth = W * 0.025f;
    const float toggleHeight = W * 0.025f * 0.79f;
    const auto mainY = (float) mainPageArea.getY();
    const auto mainW = (float) mainPageArea.getWidth();
    expandFxButton.setBounds ((int) (mainW * 0.495f), (int) (mainY + mainW * 0.004f), (int) toggleWidth,
                              (int) toggleHeight);
    expandFxLook.setImageGeometry ((float) expandFxButton.getWidth(), (float) expandFxButton.getHeight(), 0.0f,
                                   0.0f, 0.0f, 0.0f);
    expandLowerBarButton.setBounds ((int) (mainW * 0.495f), (int) (h - 1.1f * toggleHeight), (int) toggleWidth,
                                    (int) toggleHeight);
    expandLowerBarLook.setImageGeometry ((float) expandLowerBarButton.getWidth(),
                                         (float) expandLowerBarButton.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);

    hissSlider.setBounds ((int) (W * 606.25f / designWidth), (int) ((float) (fx * 330 + 258) * h / H),
                          (int) (W * 46.5f / designWidth), (int) (h * 35.0f / H));
    hissLook.setImageGeometry ((float) hissSlider.getWidth(), (float) hissSlider.getHeight(),
                               W * 17.0f / designWidth, h * 17.0f / H, 0.5f, 0.0f);
}

void PluginGUI::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int h = getHeight();

    if (headerImage.isValid())
        g.drawImage (headerImage, { 0.0f, 0.0f, (float) W, (float) (W * 50 / 1568) },
                     juce::RectanglePlacement::stretchToFit);

    if (! expandLowerBarButton.getToggleState() && bottomTrimImage.isValid())
    {
        const auto H = processor.editorHeight;
        g.drawImage (bottomTrimImage,
                     { 0.0f, (float) (h - (int) (20.0f * (float) h / H)), (float) W, (float) (W * 40 / 1568) },
                     juce::RectanglePlacement::stretchToFit);
    }
}

juce::Rectangle<float> PluginGUI::computeHissLabelArea() const
{
    const auto W = (float) getWidth();
    const auto h = (float) getHeight();
    const auto H = processor.editorHeight;
    const int fx = expandFxButton.getToggleState() ? 1 : 0;
    return { W * 622.0f / designWidth, (float) (fx * 330 + 251) * h / H, W * 15.0f / designWidth, h * 6.5f / H };
}

void PluginGUI::paintOverChildren (juce::Graphics& g)
{
    if (hissSlider.getValue() <= 0.0)
        return;

    hissLabelArea = computeHissLabelArea();
    if (hissLabelImage.isValid())
        g.drawImage (hissLabelImage, hissLabelArea, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
void PluginGUI::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &hissSlider)
    {
        // The label's place even when it has not been drawn yet: it appears as the knob leaves 0.
        hissLabelArea = computeHissLabelArea();
        repaint (juce::Rectangle<int> (juce::roundToInt (hissLabelArea.getX()), juce::roundToInt (hissLabelArea.getY()),
                                       juce::roundToInt (hissLabelArea.getWidth()),
                                       juce::roundToInt (hissLabelArea.getHeight())));
    }
    else if (slider != nullptr && slider == ipsSwitch.getComponent())
    {
        applyIpsRule();
        repaint();
    }
}

void PluginGUI::connectIpsSwitch (juce::Slider& newIpsSwitch, juce::Button& newThirtyIpsLamp)
{
    if (ipsSwitch != nullptr)
        ipsSwitch->removeListener (this);
    ipsSwitch = &newIpsSwitch;
    thirtyIpsLamp = &newThirtyIpsLamp;
    newIpsSwitch.addListener (this);
    applyIpsRule();
}

void PluginGUI::applyIpsRule()
{
    if (ipsSwitch == nullptr || thirtyIpsLamp == nullptr)
        return;
    thirtyIpsLamp->setToggleState (ipsSwitch->getValue() == 0.0, juce::sendNotification);
}

void PluginGUI::addColourBlindLook (LAFs::ButtonLAF& look, int imageSet)
{
    colourBlindLooks.add ({ &look, nullptr, imageSet });
}

void PluginGUI::addColourBlindLook (LAFs::SliderLAF& look, int imageSet)
{
    colourBlindLooks.add ({ nullptr, &look, imageSet });
}

//==============================================================================
void PluginGUI::addNeutralisableControl (juce::Component& control)
{
    neutralisableControls.add (&control);
}

void PluginGUI::visibilityChanged()
{
    // Hidden (the about window is open, or the editor is not on screen), the controls cannot be reached: no
    // gesture is running, and none may be left over.
    if (isVisible())
    {
        startTimer (ctrlAltTimer, ctrlAltIntervalMs);
    }
    else
    {
        stopTimer (ctrlAltTimer);
        restoreNeutralisedControls();
    }
}

void PluginGUI::timerCallback (int timerID)
{
    if (timerID == ctrlAltTimer)
        handleCtrlAlt();
}

void PluginGUI::handleCtrlAlt()
{
    const auto keys = DesktopQueries::currentModifiers();
    for (auto& control : neutralisableControls)
        if (auto* c = control.getComponent())
            disableHoveredControl (*c, *c, keys);

    // Fifty times a second: the processor's flags are read directly rather than looked up by name.
    bool anyNeutralised = false;
    for (const auto& enabled : processor.controlEnabled)
        anyNeutralised = anyNeutralised || enabled.load() == 0;
    if (! anyNeutralised)
        return;

    // Key releases reach only a window that has the focus: without it, ask the windowing system, so that a
    // gesture ending elsewhere does not leave a control neutralised. (Both questions go to the X server, so
    // they are asked only while a control is neutralised.)
    const auto releaseKeys = DesktopQueries::windowHasFocus (*this) ? keys : DesktopQueries::realtimeModifiers();
    for (auto& control : neutralisableControls)
        if (auto* c = control.getComponent())
            enableControl (*c, *c, releaseKeys);
}

void PluginGUI::disableHoveredControl (juce::Component& a, juce::Component& b, juce::ModifierKeys keys)
{
    if (! (keys.isCtrlDown() && keys.isAltDown()))
        return;
    if (! (DesktopQueries::isMouseOverOrDragging (a) || DesktopQueries::isMouseOverOrDragging (b)))
        return;
    if (! processor.isControlEnabled (a.getName()))
        return;

    processor.setControlEnabled (a.getName(), 0);
    setNeutralised (a, true);
    if (&b != &a)
    {
        processor.setControlEnabled (b.getName(), 0);
        setNeutralised (b, true);
    }
}

void PluginGUI::enableControl (juce::Component& a, juce::Component& b, juce::ModifierKeys keys)
{
    if (keys.isCtrlDown() || keys.isAltDown())
        return;
    if (processor.isControlEnabled (a.getName()) && processor.isControlEnabled (b.getName()))
        return;

    processor.setControlEnabled (a.getName(), 1);
    setNeutralised (a, false);
    if (&b != &a)
    {
        processor.setControlEnabled (b.getName(), 1);
        setNeutralised (b, false);
    }
}

void PluginGUI::setNeutralised (juce::Component& control, bool neutralised)
{
    control.setAlpha (neutralised ? 0.5f : 1.0f);
    control.setEnabled (! neutralised);
    control.repaint();
}

void PluginGUI::restoreNeutralisedControls()
{
    for (auto& control : neutralisableControls)
    {
        if (auto* c = control.getComponent())
        {
            if (! processor.isControlEnabled (c->getName()))
            {
                processor.setControlEnabled (c->getName(), 1);
                setNeutralised (*c, false);
            }
        }
    }
}
