/*
 * Draws the deck page and turns clicks on its keys into changes of other controls. State travels
 * in a circle: a click sets a switch owned elsewhere, the processor's parameters follow, and the
 * lamp timer samples them into shownLamps, which is what paint reads. A key therefore never lights
 * a lamp itself, and a lamp may lag its click by one timer period. paint also records where each
 * lamp lies, and the timer uses those rectangles to repaint single lamps, so before the first
 * paint a sample only updates shownLamps.
 */
#include "editor/FXGUI.h"

#include "editor/DeckGeometry.h"
#include "editor/widgets/EmbeddedImages.h"
#include "editor/widgets/PrescaledImages.h"
#include "processor/PluginProcessor.h"

#include <tuple>
#include <utility>

namespace
{
constexpr int lampMs = 250;

struct LampPicture
{
    const char* resource;
    juce::Rectangle<int> area; // picture pixels
};

// In the order of FXGUI::Lamp.
const LampPicture lampPictures[FXGUI::numLamps] = {
    { "fx_lamp_power_png", { 211, 521, 136, 75 } },  { "fx_lamp_30ips_png", { 339, 520, 99, 42 } },
    { "fx_lamp_load_png", { 1132, 521, 91, 41 } },   { "fx_lamp_pre_png", { 431, 559, 87, 37 } },
    { "fx_lamp_play_png", { 1227, 559, 109, 37 } },  { "fx_lamp_record_png", { 1029, 559, 109, 37 } },
    { "fx_lamp_stop_png", { 1135, 559, 94, 37 } },   { "fx_lamp_sync_png", { 434, 522, 90, 42 } },
};

/** A key's click area in picture pixels on a page of the given size, truncated to whole pixels. */
juce::Rectangle<int> keyArea (juce::Rectangle<int> picture, int width, int height)
{
    // Halving turns picture pixels into design units, which then scale with the page. At 784 x 330
    // powerKey becomes x 110, y 260, 60 wide and 40 high; at width 1176 its x is 165.
    const auto sx = [width] (int v) { return (int) ((float) v * 0.5f * (float) width / (float) DeckGeometry::designWidth); };
    const auto sy = [height] (int v)
    { return (int) ((float) v * 0.5f * (float) height / (float) DeckGeometry::designHeight); };
    return { sx (picture.getX()), sy (picture.getY()), sx (picture.getWidth()), sy (picture.getHeight()) };
}

// The key areas must not overlap, or the key added later would take the clicks: powerKey ends at x
// 340 and thirtyIpsKey starts at 350, while syncKey ends at y 560, exactly where preKey starts.
const juce::Rectangle<int> powerKey { 220, 520, 120, 80 };
const juce::Rectangle<int> thirtyIpsKey { 350, 520, 70, 40 };
const juce::Rectangle<int> syncKey { 440, 520, 70, 40 };
const juce::Rectangle<int> preKey { 440, 560, 70, 40 };
} // namespace

FXGUI::FXGUI (PluginProcessor& p) : juce::AudioProcessorEditor (p), pluginProcessor (p), animation (p)
{
    addMouseListener (this, true);
    // Added before the keys, so it lies beneath them and they get the clicks although it covers
    // the whole page.
    addAndMakeVisible (animation);

    // The photograph covers the whole page at the editor's fixed aspect ratio, so nothing behind it shows.
    setOpaque (background.isValid());
    for (int i = 0; i < numLamps; ++i)
        lampImages[i] = EmbeddedImages::load (lampPictures[i].resource);

    // The lamp timer starts when the page comes on screen; its work runs once now.
    timerCallback (lampTimer);

    const std::pair<juce::ToggleButton*, LAFs::ButtonLAF*> keys[] = {
        { &powerButton, &powerLook }, { &thirtyIpsButton, &thirtyIpsLook }, { &preButton, &preLook },
        { &syncButton, &syncLook } };
    for (auto [button, look] : keys)
    {
        button->setToggleable (true);
        button->setLookAndFeel (look);
        addAndMakeVisible (*button);
        button->addListener (this);
    }
}

FXGUI::~FXGUI()
{
    // The looks are members as well, so each button lets go of its look before any of them is
    // destroyed.
    stopTimer (lampTimer);
    for (auto* button : { &powerButton, &thirtyIpsButton, &preButton, &syncButton })
        button->setLookAndFeel (nullptr);
}

int FXGUI::readLitLamps() const
{
    const auto& params = pluginProcessor.params;
    if (params.bypass.load() != 0.0f)
        return 0;

    const auto tapeMode = (int) params.tapeSw.load();
    const auto speed = (int) params.ipsSw.load();
    const bool playing = pluginProcessor.isPlaying.load();

    // Playing with Tape SW 0 and IPS SW 1 gives power 1, 30 IPS 2, play 16, record 32 and sync
    // 128, together 179.
    int lit = 1 << powerLamp;
    if (speed == 1 && tapeMode == 0)
        lit |= 1 << thirtyIpsLamp;
    if (tapeMode == 1)
        lit |= (1 << loadLamp) | (1 << preLamp);
    if (tapeMode == 0)
        lit |= 1 << syncLamp;
    lit |= playing ? ((1 << playLamp) | (1 << recordLamp)) : (1 << stopLamp);
    return lit;
}

void FXGUI::showingChanged (bool isShowing)
{
    if (isShowing)
    {
        // Nothing was sampled while the page was hidden, so the lamps are brought up to date now
        // instead of one period later.
        timerCallback (lampTimer);
        startTimer (lampTimer, lampMs);
    }
    else
    {
        stopTimer (lampTimer);
    }
}

void FXGUI::timerCallback (int timerID)
{
    if (timerID != lampTimer)
        return;

    const auto lit = readLitLamps();
    // The exclusive or leaves just the bits that differ: when the host stops, play, record and
    // stop change and three areas are repainted.
    const auto changed = lit ^ shownLamps;
    shownLamps = lit;
    for (int i = 0; i < numLamps; ++i)
        if ((changed & (1 << i)) != 0)
            repaint (lampAreas[i].getSmallestIntegerContainer()); // empty before the first paint
}

void FXGUI::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (background.isValid())
    {
        // Multiplying before dividing keeps the integer result exact to within one pixel; dividing
        // first would lose the ratio.
        const auto backgroundHeight = background.getFrameHeight() * w / background.getFrameWidth();
        PrescaledImages::draw (g, background, 0, { 0.0f, 0.0f, (float) w, (float) backgroundHeight });
        // The page is opaque: should a host force a taller window than the aspect ratio allows, the rest is
        // black, as the editor's own background.
        if (backgroundHeight < h)
        {
            g.setColour (juce::Colours::black);
            g.fillRect (0, backgroundHeight, w, h - backgroundHeight);
        }
    }

    for (int i = 0; i < numLamps; ++i)
    {
        // Stored for dark lamps too, because the timer needs the area of a lamp that is about to
        // light.
        lampAreas[i] = DeckGeometry::toPage (lampPictures[i].area, w, h);
        if ((shownLamps & (1 << i)) != 0 && lampImages[i].isValid())
            g.drawImage (lampImages[i], lampAreas[i], juce::RectanglePlacement::stretchToFit);
    }
}

void FXGUI::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    animation.setBounds (0, 0, w, h);

    const std::tuple<juce::ToggleButton*, LAFs::ButtonLAF*, juce::Rectangle<int>> keys[] = {
        { &powerButton, &powerLook, powerKey },
        { &thirtyIpsButton, &thirtyIpsLook, thirtyIpsKey },
        { &syncButton, &syncLook, syncKey },
        { &preButton, &preLook, preKey } };
    for (auto [button, look, picture] : keys)
    {
        button->setBounds (keyArea (picture, w, h));
        // Follows setBounds because it passes on the button's new, already truncated size.
        look->setImageGeometry ((float) button->getWidth(), (float) button->getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void FXGUI::buttonClicked (juce::Button* button)
{
    // Each key has already flipped its own toggle state.
    if (button == &powerButton)
    {
        if (bypassButton != nullptr)
            bypassButton->setToggleState (! powerButton.getToggleState(), juce::sendNotification);
    }
    else if (button == &thirtyIpsButton)
    {
        if (speedSwitch != nullptr)
            speedSwitch->setValue (thirtyIpsButton.getToggleState() ? 0.0 : 1.0, juce::sendNotification);
    }
    else if (button == &syncButton)
    {
        // SYNC and PRE each send a fixed value and ignore their own toggle state, so clicking the
        // same key twice leaves the tape mode as it is.
        if (tapeModeSwitch != nullptr)
            tapeModeSwitch->setValue (0.0, juce::sendNotification);
    }
    else if (button == &preButton)
    {
        if (tapeModeSwitch != nullptr)
            tapeModeSwitch->setValue (1.0, juce::sendNotification);
    }
}
