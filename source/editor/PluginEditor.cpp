// The editor window: construction and teardown, the header row, painting, clicks, the timers, the about card
// and the view refresh. Its size, limits and aspect are in PluginEditorSize.cpp, its menu in
// PluginEditorMenu.cpp.

#include "editor/PluginEditor.h"

#include "BinaryData.h"
#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "processor/PluginProcessor.h"

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), pageContainer (p), spareLowerBar (p), aboutWindow (p)
{
    auto& state = processor.apvts;
    // Controls carry their parameter's identifier as their name, so getName() serves as the
    // parameter ID here and in getControlParameterIndex; renaming a control would unbind it. The
    // attachments load the parameter values before this editor listens to the buttons.
    polarityAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, polarityButton.getName(), polarityButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, bypassButton.getName(), bypassButton);
    hissDimAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, hissDimButton.getName(), hissDimButton);
    if (state.getParameter (stageFocusSlider.getName()) != nullptr)
        stageFocusAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            state, stageFocusSlider.getName(), stageFocusSlider);
    centerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, centerButton.getName(), centerButton);

    installEmbeddedTypeface();

    buildUserGuidePaths();

    pageContainer.expandFxButton.addListener (this);
    pageContainer.expandLowerBarButton.addListener (this);

    updateSizeAndAspect();
    setupButton (menuButton, menuLook, false);

    addAndMakeVisible (aboutWindow);
    aboutWindow.setVisible (false);

    startTimer (aboutTimer, 100);
    startTimer (refreshTimer, 50);

    // The deck page's POWER key drives Bypass; the first click notification below sets the key from it.
    pageContainer.fxPage.bypassButton = &bypassButton;

    // Only this button asks for the extra notification: for the menu and A/B buttons a call to
    // buttonClicked would open the menu, or switch or copy slots.
    setupButton (bypassButton, bypassLook, true);
    setupButton (polarityButton, polarityLook, false);
    setupButton (hissDimButton, hissDimLook, false);
    setupSlider (stageFocusSlider, stageFocusLook);
    setupButton (centerButton, centerLook, false);

    addAndMakeVisible (presetManager);
    presetManager.showBrowser (false);

    // Hosts that load the Default preset only when the editor opens: a new instance, whose state holds no
    // stored settings yet, gets it now (the preset manager then shows its name).
    presetManager.loadDefaultPresetIfNeeded();

    setupButton (abSwitchButton, abLook, false);
    setupButton (abCopyButton, copyLook, false);
    // On stands for slot B. The state is set silently, or buttonClicked would run switchSlot
    // during construction.
    abSwitchButton.setToggleState (! processor.abSlots.isCurrentSlotA(), juce::dontSendNotification);
    copyLook.selectFramePair (processor.abSlots.isCurrentSlotA());

    setupSlider (mixSlider, mixLook);

    stampVersion();

    // Clicks on nested children reach mouseDown as well, which is how a click on the about card
    // itself can close it.
    addMouseListener (this, true);

    updateSizeAndAspect();
    repaint();
}

PluginEditor::~PluginEditor()
{
    dismissOpenMenu();
    processor.setExtraValue (juce::var (getWidth()), Identifiers::windowWidth, Identifiers::extraTag);

    // The attachments hold references to the buttons and the slider, so they are released before
    // the controls are destroyed.
    centerAttachment.reset();
    stageFocusAttachment.reset();
    hissDimAttachment.reset();
    bypassAttachment.reset();
    polarityAttachment.reset();

    for (int id : { aboutTimer, refreshTimer, repaintRetryTimer })
        stopTimer (id);

    pageContainer.expandFxButton.removeListener (this);
    pageContainer.expandLowerBarButton.removeListener (this);
    removeMouseListener (this);
}

void PluginEditor::installEmbeddedTypeface()
{
    // One face for every editor of the process: a second editor finds it installed already.
    static juce::String embeddedFaceName;
    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto current = defaultLook.getTypefaceForFont (juce::Font());
    // The stored name alone is not enough: the default look may have been given another face
    // since, and then this one is installed again.
    if (embeddedFaceName.isNotEmpty() && current != nullptr && current->getName() == embeddedFaceName)
        return;

    int size = 0;
    const auto* data = BinaryData::getNamedResource ("DejaVuSansCondensed_ttf", size);
    if (data == nullptr || size <= 0)
        return;

    auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    if (face == nullptr)
        return;
    // Recorded only after the face was created, so a failed attempt is retried by the next editor;
    // until then the current default face stays.
    embeddedFaceName = face->getName();
    defaultLook.setDefaultSansSerifTypeface (face);
    getLookAndFeel().setDefaultSansSerifTypeface (face);
}

// With click set, buttonClicked is called directly: the toggle state stays as loaded and only this
// editor's reaction runs. The call comes last, when the button is fully set up.
void PluginEditor::setupButton (juce::Button& button, LAFs::ButtonLAF& look, bool click)
{
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&look);
    button.addListener (this);
    addAndMakeVisible (button);
    if (click)
        buttonClicked (&button);
}

void PluginEditor::setupSlider (juce::Slider& slider, LAFs::SliderLAF& look)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setLookAndFeel (&look);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

void PluginEditor::stampVersion()
{
    processor.setExtraValue (juce::var (Identifiers::productVersion), Identifiers::version, Identifiers::extraTag);
}

bool PluginEditor::hasStereoInput() const
{
    const auto* bus = processor.getBus (true, 0);
    return bus != nullptr && bus->getNumberOfChannels() >= 2;
}

// Hides the header and pages while the about card is up and brings them back afterwards. The
// preset browser is closed on hiding and stays closed on return, and the stereo-only controls come
// back only if the main input then has two channels or more.
void PluginEditor::setControlsVisible (bool visible)
{
    menuButton.setVisible (visible);
    pageContainer.setVisible (visible);
    bypassButton.setVisible (visible);
    polarityButton.setVisible (visible);
    if (! visible)
        presetManager.showBrowser (false);
    abSwitchButton.setVisible (visible);
    abCopyButton.setVisible (visible);

    const bool stereo = visible && hasStereoInput();
    stageFocusSlider.setVisible (stereo);
    centerButton.setVisible (stereo);
}

// Lets a host find the parameter that belongs to a control, for example the one under the mouse;
// -1 means the component has none.
int PluginEditor::getControlParameterIndex (juce::Component& component)
{
    if (auto* parameter = processor.apvts.getParameter (component.getName()))
        return parameter->getParameterIndex();
    return -1;
}

//==============================================================================
void PluginEditor::placeButton (float x2, float w2, juce::Button& button, LAFs::ButtonLAF& look)
{
    const auto W = (float) getWidth();
    const auto h = (float) getHeight();
    const auto H = processor.editorHeight;
    // x2 and w2 are doubled design units, halved here: the menu button's 1504 and 62 give x 752
    // and width 31 at the design width. The vertical 4 and 19 are plain design units, scaled by
    // window height over editorHeight, so editorHeight has to be current before a resize.
    button.setBounds ((int) (x2 * 0.5f * W / PluginGUI::designWidth), (int) (4.0f * h / H),
                      (int) (w2 * 0.5f * W / PluginGUI::designWidth), (int) (19.0f * h / H));
    look.setImageGeometry ((float) button.getWidth(), (float) button.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
}

void PluginEditor::resized()
{
    pageContainer.setBounds (getLocalBounds());

    const auto W = (float) getWidth();
    const auto h = (float) getHeight();
    const auto H = processor.editorHeight;

    const auto mainArea = pageContainer.getMainPageArea();
    const auto mw = (float) mainArea.getWidth();
    const auto mh = (float) mainArea.getHeight();
    // The card takes half the main page's width and is centred in the whole window: with W and mw
    // at 784 it is 392 wide at x 196, and with h 510 and mh 255 it starts at y 127.
    aboutWindow.setBounds ((int) ((W - mw * 0.5f) * 0.5f), (int) ((h - mh) * 0.5f), (int) (mw * 0.5f), (int) mh);

    placeButton (1504.0f, 62.0f, menuButton, menuLook);
    placeButton (5.0f, 60.0f, bypassButton, bypassLook);
    placeButton (70.0f, 58.0f, polarityButton, polarityLook);
    // Plain design units here, not the doubled ones of placeButton: this 66 would be 132 there.
    stageFocusSlider.setBounds ((int) (W * 66.0f / PluginGUI::designWidth), (int) (4.0f * h / H),
                                (int) (W * 29.0f / PluginGUI::designWidth), (int) (19.0f * h / H));
    stageFocusLook.setImageGeometry ((float) stageFocusSlider.getWidth(), (float) stageFocusSlider.getHeight(),
                                     0.0f, 0.0f, 0.0f, 0.0f);
    placeButton (194.0f, 58.0f, centerButton, centerLook);
    placeButton (1100.0f, 96.0f, abSwitchButton, abLook);
    placeButton (1200.0f, 64.0f, abCopyButton, copyLook);

    presetManager.setBounds ((int) (W * 196.0f / PluginGUI::designWidth), (int) (4.0f * h / H),
                             (int) (W * 392.0f / PluginGUI::designWidth), (int) (281.0f * h / H));
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));

    if (aboutWindow.aboutRequested == 0)
        return;

    if (blurredSnapshot.isValid())
        g.drawImage (blurredSnapshot, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    g.setColour (veilColour);
    // The opacity has to follow setColour, which replaces the whole fill including its alpha.
    g.setOpacity (0.2f);
    g.fillAll();
}

void PluginEditor::mouseDown (const juce::MouseEvent& e)
{
    if (aboutWindow.aboutRequested == 0)
        return;

    // A click on the website link opens it and leaves the card open; any other click closes the card.
    const auto* clicked = e.originalComponent;
    const bool onLink = clicked != nullptr
                     && (clicked == &aboutWindow.websiteButton || aboutWindow.websiteButton.isParentOf (clicked));
    // Only the request is withdrawn; timerCallback hides the card and brings the controls back at
    // its next tick.
    if (! onLink)
        aboutWindow.aboutRequested = 0;
}

//==============================================================================
void PluginEditor::buttonClicked (juce::Button* button)
{
    if (button == &pageContainer.expandFxButton)
    {
        processor.setExtraValue (juce::var (button->getToggleState() ? 2 : 1), Identifiers::expandFx,
                                 Identifiers::extraTag);
        startPanelTransition();
    }
    else if (button == &pageContainer.expandLowerBarButton)
    {
        processor.setExtraValue (juce::var (button->getToggleState() ? 2 : 1), Identifiers::expandLowerBar,
                                 Identifiers::extraTag);
        startPanelTransition();
    }
    else if (button == &bypassButton)
    {
        // POWER is the inverse of Bypass: bypass on turns the key off. setToggleState notifies
        // only on a change, so two buttons that drive each other settle instead of calling back
        // and forth.
        pageContainer.fxPage.powerButton.setToggleState (! bypassButton.getToggleState(), juce::sendNotification);
        repaint();
    }
    else if (button == &abSwitchButton)
    {
        switchSlot();
    }
    else if (button == &abCopyButton)
    {
        processor.abSlots.copyToOtherSlot();
    }
    else if (button == &menuButton)
    {
        showMenu();
    }
}

void PluginEditor::startPanelTransition()
{
    auto& overlay = pageContainer.transition;
    // The size change waits for the overlay's callback, which is set before start() so that it is
    // in place however soon the overlay calls it.
    overlay.onDark = [this] { finishPanelTransition(); };
    overlay.start (*this);
}

void PluginEditor::finishPanelTransition()
{
    // Comes before updateSizeAndAspect, since resized() divides by editorHeight. Both toggles are
    // read now, not at the click, so a second panel switched during the transition is counted.
    processor.editorHeight = PluginGUI::logicalHeightFor (pageContainer.expandFxButton.getToggleState(),
                                                          pageContainer.expandLowerBarButton.getToggleState());
    processor.setExtraValue (juce::var (getWidth()), Identifiers::windowWidth, Identifiers::extraTag);
    updateSizeAndAspect();
    startTimer (repaintRetryTimer, 100);
    processor.editorRefreshRequested = true;
}

// The button state is a wish, on for B, and a slot is selected only when the wish differs from the
// current one. Button and copy look are then set from the slots themselves, silently, so they show
// the slot really in use and do not start this method again.
void PluginEditor::switchSlot()
{
    auto& slots = processor.abSlots;
    if (abSwitchButton.getToggleState() && slots.isCurrentSlotA())
        slots.selectSlotB();
    else if (! abSwitchButton.getToggleState() && ! slots.isCurrentSlotA())
        slots.selectSlotA();

    abSwitchButton.setToggleState (! slots.isCurrentSlotA(), juce::dontSendNotification);
    copyLook.selectFramePair (slots.isCurrentSlotA());
    repaint (abCopyButton.getBounds());
    copyLook.repaint();
    presetManager.revealCurrentPreset();

    // The recalled state may hold another width: the window keeps its own.
    processor.setExtraValue (juce::var (getWidth()), Identifiers::windowWidth, Identifiers::extraTag);
    updateSizeAndAspect();
    repaint();
}

//==============================================================================
void PluginEditor::timerCallback (int timerID)
{
    auto& about = aboutWindow;
    // Checked at the tick of any timer, so a new request takes effect within about 50 ms.
    // showAboutWindow and mouseDown change the request; the visible switch follows here.
    if (about.aboutRequested != about.aboutShownState)
    {
        about.setVisible (about.aboutRequested != 0);
        setControlsVisible (about.aboutRequested == 0);
        about.aboutShownState = about.aboutRequested;
        repaint();
    }

    if (timerID == refreshTimer)
    {
        // A preset loaded or saved through the preset manager: the view follows the state.
        if (presetManager.presetChangedFlag != 0)
        {
            presetManager.presetChangedFlag = 0;
            presetManager.resetRedDot();
            refreshViewSettings();
            updateSizeAndAspect();
            repaint();
            repaint();
        }
        // Polled because the mode is shared by the whole process and may have been changed from
        // another editor.
        swapColourBlindLooks();
    }
    else if (timerID == repaintRetryTimer)
    {
        repaint();
        // The interval doubles as the counter and is read before stopTimer, after which it would
        // be 0. Starting at 100 ms, each tick adds 1 until the tick at 126 ends the run, which
        // makes 27 repaints over about 3 seconds. Starting the timer at 100 again begins a new
        // run.
        const int interval = getTimerInterval (repaintRetryTimer);
        stopTimer (repaintRetryTimer);
        if (interval <= 125)
            startTimer (repaintRetryTimer, interval + 1);
    }
}

void PluginEditor::swapColourBlindLooks()
{
    const auto& looks = pageContainer.getColourBlindLooks();
    if (looks.isEmpty())
        return;

    const float mode = ProcessWideValues::colourBlindMode.load();
    // The first look stands for the rest, because the loop below changes them together.
    if (mode == (float) looks.getReference (0).variant())
        return;

    for (const auto& look : looks)
    {
        if (look.buttonLook != nullptr)
        {
            look.buttonLook->colourBlindVariant = (int) mode;
            look.buttonLook->loadImages (look.imageSet);
        }
        else if (look.sliderLook != nullptr)
        {
            look.sliderLook->colourBlindVariant = (int) mode;
            look.sliderLook->loadImages (look.imageSet);
        }
    }
    repaint();
}

void PluginEditor::refreshViewSettings()
{
    processor.setExtraValue (juce::var (getWidth()), Identifiers::windowWidth, Identifiers::extraTag);

    auto& mainPage = pageContainer.mainPage;
    const auto range = (float) (double) processor.getExtraValue (Identifiers::sourceGainRange, Identifiers::extraTag);
    // This reaches sliderValueChanged but not sliderDragEnded, so the restored range is not stored
    // again; the slider lifts a 0 to its minimum of 1.
    mainPage.rangeSlider.setValue ((double) range, juce::sendNotificationAsync);

    for (auto& band : processor.dynamicBands)
        band.resetDisplayValue();

    // Stored as state + 1: never stored means linked, and the Modern theme.
    const int link = (int) processor.getExtraValue (Identifiers::sliderLink, Identifiers::extraTag) - 1;
    // Notifies only on a change; the page's buttonClicked then sets the linker and stores the same
    // setting again.
    mainPage.linkButton.setToggleState ((link == -1 ? 1 : link) != 0, juce::sendNotification);

    const int theme = juce::jmax ((int) processor.getExtraValue (Identifiers::meterTheme, Identifiers::extraTag) - 1, 0);
    // A change swaps the page's overlays and meter faces; unchanged, they already show this theme.
    mainPage.meterThemeButton.setToggleState (theme != 0, juce::sendNotification);
}

void PluginEditor::showAboutWindow()
{
    // Taken before anything is hidden, as the picture has to show the controls.
    const auto snapshot = createComponentSnapshot (getLocalBounds(), true, 1.0f);

    // aboutRequested still has its old value in these two calls. Opening from the closed state,
    // they keep the card hidden and the controls shown until timerCallback sees the new request.
    aboutWindow.setVisible (aboutWindow.aboutRequested != 0);
    setControlsVisible (aboutWindow.aboutRequested == 0);
    aboutWindow.aboutRequested = 1;

    if (! snapshot.isValid())
    {
        // Drops the picture of an earlier opening, which paint() would otherwise stretch over the
        // window.
        blurredSnapshot = {};
        return;
    }

    // A 7 x 7 Gaussian blur over the window. The picture gets a transparent border of the kernel's half size
    // first: the kernel leaves out the pixels beyond the edges, as the border's do, but it would point before
    // the picture's first pixel to skip them.
    constexpr int kernelSize = 7, border = kernelSize / 2;
    const auto area = snapshot.getBounds();
    juce::Image padded (juce::Image::ARGB, area.getWidth() + 2 * border, area.getHeight() + 2 * border, true);
    {
        juce::Graphics g (padded);
        g.drawImageAt (snapshot, border, border);
    }
    // The kernel reads padded while writing to blurred, so its sums use unblurred pixels; the copy
    // provides a target of the same size and format.
    auto blurred = padded.createCopy();
    juce::ImageConvolutionKernel kernel (kernelSize);
    kernel.createGaussianBlur (3.0f);
    kernel.applyToImage (blurred, padded, area.translated (border, border));
    // getClippedImage only refers to the padded picture's pixels; the copy gives the snapshot its
    // own, so the larger picture can be freed.
    blurredSnapshot = blurred.getClippedImage (area.translated (border, border)).createCopy();
}
