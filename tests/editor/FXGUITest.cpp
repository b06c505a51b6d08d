/*
 * Tests the deck page FXGUI by the pixels it paints and by what its keys do to the processor. A
 * test stores a state in the processor, fires the lamp timer by hand and measures each lamp's
 * brightness on a snapshot, because the page takes up a changed state only at a lamp tick. The
 * keys do not write parameters themselves; they work through a button and two sliders handed to
 * the page as pointers, so the key tests supply these controls and click in a DesktopWindow.
 * Further tests cover scaling, the running of timers and the painting of the whole area.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "editor/DeckGeometry.h"
#include "editor/FXGUI.h"
#include "editor/widgets/EmbeddedImages.h"
#include "processor/PluginProcessor.h"
#include "support/ChainTestSupport.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/Snapshot.h"

#include <memory>
#include <vector>

namespace
{
using Lamp = FXGUI::Lamp;

// Indexed by Lamp, so the order must match that enum. The names appear only in failure messages.
const char* const lampNames[FXGUI::numLamps] = { "POWER", "30 IPS", "LOAD", "PRE", "PLAY", "RECORD", "STOP", "SYNC" };

/** Mean brightness (0..1) of the middle of an area: the part that no neighbouring lamp overlaps. */
float brightness (const juce::Image& image, juce::Rectangle<float> area)
{
    // Takes a fifth off each side, leaving the middle 60 % in both directions: an area of 45 x 21
    // becomes 27 x 12.6 and is then rounded to whole pixels.
    const auto middle = area.reduced (area.getWidth() * 0.2f, area.getHeight() * 0.2f).toNearestInt();
    double sum = 0.0;
    int count = 0;
    for (int y = middle.getY(); y < middle.getBottom(); ++y)
        for (int x = middle.getX(); x < middle.getRight(); ++x)
        {
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
            ++count;
        }
    // An area too small to hold a pixel after the reduction counts as dark, not as an error.
    return count > 0 ? (float) (sum / count) : 0.0f;
}

// Each test gets its own processor and a page at design size, where deck coordinates and page
// pixels are the same.
class DeckPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page = std::make_unique<FXGUI> (processor);
        page->setSize (DeckGeometry::designWidth, DeckGeometry::designHeight);
    }

    // Writes the processor's values directly and notifies nobody. The lamps follow only when
    // lampTimer is ticked afterwards.
    void setState (float bypass, float tapeMode, float ips, bool playing)
    {
        processor.params.bypass.store (bypass);
        processor.params.tapeSw.store (tapeMode);
        processor.params.ipsSw.store (ips);
        processor.isPlaying.store (playing);
    }

    // Declared before the page, so it is destroyed after it; the page is built on this processor.
    PluginProcessor processor;
    std::unique_ptr<FXGUI> page;
};

// Goes through all sixteen combinations on one page, so lamps also have to go dark again when the
// state changes back.
TEST_F (DeckPage, LampsLightAsTheStateSaysSeenByTheirBrightnessOnTheSnapshot)
{
    // Every state the lamps depend on; a lamp's expected state is worked out from the table of the deck, not
    // from the page's code.
    for (int bypass = 0; bypass < 2; ++bypass)
        for (int tapeMode = 0; tapeMode < 2; ++tapeMode)
            for (int ips = 0; ips < 2; ++ips)
                for (int playing = 0; playing < 2; ++playing)
                {
                    const auto name = juce::String ("bypass") + juce::String (bypass) + "-tape" + juce::String (tapeMode)
                                      + "-ips" + juce::String (ips) + (playing != 0 ? "-playing" : "-stopped");
                    SCOPED_TRACE (name);
                    setState ((float) bypass, (float) tapeMode, (float) ips, playing != 0);
                    // Without this tick the snapshot would still show the lamps of the combination
                    // before.
                    EditorTest::tick (*page, FXGUI::lampTimer);
                    const auto shot = EditorTest::snapshot (*page);
                    EditorTest::saveSnapshot (shot, name);

                    const bool on = bypass == 0;
                    // In the order of the Lamp enum. With Bypass off, Tape SW on, IPS SW 1 and
                    // playback stopped, POWER, LOAD, PRE and STOP are lit, while 30 IPS stays dark
                    // because it also needs Tape SW off. Bypass darkens all eight.
                    const bool expected[FXGUI::numLamps] = {
                        on,                                  // POWER
                        on && ips == 1 && tapeMode == 0,     // 30 IPS
                        on && tapeMode == 1,                 // LOAD
                        on && tapeMode == 1,                 // PRE
                        on && playing != 0,                  // PLAY
                        on && playing != 0,                  // RECORD
                        on && playing == 0,                  // STOP
                        on && tapeMode == 0,                 // SYNC
                    };
                    for (int lamp = 0; lamp < FXGUI::numLamps; ++lamp)
                    {
                        // The two limits leave a gap from 0.35 to 0.45, so a half-lit lamp fails
                        // whichever state is expected.
                        const auto b = brightness (shot, page->lampAreas[lamp]);
                        if (expected[lamp])
                            EXPECT_GT (b, 0.45f) << lampNames[lamp] << " should be lit";
                        else
                            EXPECT_LT (b, 0.35f) << lampNames[lamp] << " should be dark";
                    }
                }
}

TEST_F (DeckPage, LampsShowTheStateOfTheLastLampTickAndRepaintOnlyWhatChanged)
{
    setState (0, 0, 0, false);
    EditorTest::tick (*page, FXGUI::lampTimer);
    EditorTest::snapshot (*page);
    // One bit for each lit lamp. 30 IPS is missing because IPS SW is 0, and PLAY and RECORD
    // because playback is stopped.
    EXPECT_EQ (page->shownLamps, (1 << Lamp::powerLamp) | (1 << Lamp::stopLamp) | (1 << Lamp::syncLamp));

    // Between ticks the page keeps showing what the last tick saw.
    processor.isPlaying.store (true);
    // The snapshot paints the page anew, yet PLAY has to stay dark: painting uses the state kept
    // at the last tick, not the processor's current one.
    const auto beforeTick = EditorTest::snapshot (*page);
    EXPECT_LT (brightness (beforeTick, page->lampAreas[Lamp::playLamp]), 0.35f);
    EditorTest::tick (*page, FXGUI::lampTimer);
    EXPECT_GT (brightness (EditorTest::snapshot (*page), page->lampAreas[Lamp::playLamp]), 0.45f);
}

// Clicks the keys one after another and checks the three controls after each click, so a key that
// moves a control it should leave alone is noticed as well.
TEST_F (DeckPage, KeysDriveBypassSpeedAndTapeModeThroughTheControlsTheyAreGiven)
{
    // The controls the editor and the main page would hand over, bound to their parameters.
    auto& state = processor.getValueTreeState();
    juce::ToggleButton bypass;
    juce::Slider speed, tapeMode;
    // The attachments are declared after the controls they refer to, so they are destroyed first.
    juce::AudioProcessorValueTreeState::ButtonAttachment bypassAttachment (state, Identifiers::bypass, bypass);
    juce::AudioProcessorValueTreeState::SliderAttachment speedAttachment (state, Identifiers::tapeIps, speed);
    juce::AudioProcessorValueTreeState::SliderAttachment tapeAttachment (state, Identifiers::tapeMode, tapeMode);
    // The page is only lent these controls; the test owns them.
    page->bypassButton = &bypass;
    page->speedSwitch = &speed;
    page->tapeModeSwitch = &tapeMode;

    // These three values are the starting point of the step table: Bypass 0, IPS SW 1, Tape SW 1.
    chain_test::setParameter (processor, Identifiers::bypass, 0.0f);
    chain_test::setParameter (processor, Identifiers::tapeIps, 1.0f);
    chain_test::setParameter (processor, Identifiers::tapeMode, 1.0f);
    // Kept in step by their owners: POWER is the inverse of Bypass, 30 IPS is on at IPS SW 0.
    page->powerButton.setToggleState (true, juce::dontSendNotification);
    // Off, to agree with IPS SW at 1. Sent without notification, so that preparing the key does
    // not act as a press.
    page->thirtyIpsButton.setToggleState (false, juce::dontSendNotification);

    EditorTest::DesktopWindow window (*page);
    // A key's bounds are relative to the page, which is the window's content, so its centre can be
    // used as the click position directly.
    auto click = [&window] (juce::Button& key) { window.click (key.getBounds().getCentre()); };
    auto& params = processor.params;

    struct Step
    {
        const char* what;
        juce::Button& key;
        // The values expected after the click, for all three controls and not only the one the key
        // drives.
        float bypass, ips, tapeMode;
    };
    // The steps build on each other and cannot be reordered: each starts from the values in the
    // row before. POWER and 30 IPS flip their control with each press, while SYNC and PRE set a
    // fixed value, so their second press changes nothing.
    const Step steps[] = {
        { "POWER switches Bypass on", page->powerButton, 1, 1, 1 },
        { "POWER switches it off again", page->powerButton, 0, 1, 1 },
        { "30 IPS sets IPS SW 0", page->thirtyIpsButton, 0, 0, 1 },
        { "30 IPS again sets 1", page->thirtyIpsButton, 0, 1, 1 },
        { "SYNC sets Tape SW 0", page->syncButton, 0, 1, 0 },
        { "SYNC again leaves it at 0", page->syncButton, 0, 1, 0 },
        { "PRE sets Tape SW 1", page->preButton, 0, 1, 1 },
        { "PRE again leaves it at 1", page->preButton, 0, 1, 1 },
    };
    for (const auto& step : steps)
    {
        click (step.key);
        // Bypass follows at once; the switches tell their parameters asynchronously, as every slider does.
        EXPECT_EQ (params.bypass.load(), step.bypass) << step.what;
        // Read from the slider, because the parameter behind it may not have the new value yet.
        EXPECT_EQ (speed.getValue(), step.ips) << step.what;
        EXPECT_EQ (tapeMode.getValue(), step.tapeMode) << step.what;
    }
}

TEST_F (DeckPage, KeysWithoutTheirControlsDoNothingAndDoNotCrash)
{
    // Kept for comparison at the end, so the test does not depend on the processor's default
    // values.
    const auto bypass = processor.params.bypass.load(), ips = processor.params.ipsSw.load(),
               tapeMode = processor.params.tapeSw.load();
    EditorTest::DesktopWindow window (*page);
    auto clickAll = [&]
    {
        for (auto* key : { &page->powerButton, &page->thirtyIpsButton, &page->syncButton, &page->preButton })
            window.click (key->getBounds().getCentre());
    };

    // Not handed over yet.
    clickAll();

    // Handed over, then gone.
    {
        // Owned by this block and destroyed at its end, while the page lives on. The page must
        // notice that they are gone; with plain pointers the next clicks would reach into freed
        // memory.
        auto bypassButton = std::make_unique<juce::ToggleButton>();
        auto speedSwitch = std::make_unique<juce::Slider>();
        auto tapeModeSwitch = std::make_unique<juce::Slider>();
        page->bypassButton = bypassButton.get();
        page->speedSwitch = speedSwitch.get();
        page->tapeModeSwitch = tapeModeSwitch.get();
    }
    clickAll();

    // Checked once, after both rounds of clicks.
    EXPECT_EQ (processor.params.bypass.load(), bypass);
    EXPECT_EQ (processor.params.ipsSw.load(), ips);
    EXPECT_EQ (processor.params.tapeSw.load(), tapeMode);
}

TEST_F (DeckPage, AtHalfSizeLampsAreQuarterValuesAndKeysTruncated)
{
    // Half of the design size of 784 x 330.
    page->setSize (392, 165);
    EditorTest::snapshot (*page);

    // The lamp areas are fractional and are not rounded: a left edge of 105.5 at design size
    // becomes 52.75 here.
    EXPECT_EQ (page->lampAreas[Lamp::powerLamp], juce::Rectangle<float> (52.75f, 130.25f, 34.0f, 18.75f));
    EXPECT_EQ (page->lampAreas[Lamp::syncLamp], juce::Rectangle<float> (108.5f, 130.5f, 22.5f, 10.5f));
    EXPECT_EQ (page->lampAreas[Lamp::stopLamp], juce::Rectangle<float> (283.75f, 139.75f, 23.5f, 9.25f));

    EXPECT_EQ (page->powerButton.getBounds(), juce::Rectangle<int> (55, 130, 30, 20));
    // Key bounds are whole pixels with the fraction dropped: x 175 gives 87.5 and becomes 87, and
    // the width of 35 gives 17.5 and becomes 17.
    EXPECT_EQ (page->thirtyIpsButton.getBounds(), juce::Rectangle<int> (87, 130, 17, 10));
    EXPECT_EQ (page->syncButton.getBounds(), juce::Rectangle<int> (110, 130, 17, 10));
    EXPECT_EQ (page->preButton.getBounds(), juce::Rectangle<int> (110, 140, 17, 10));
    EXPECT_EQ (page->animation.getBounds(), page->getLocalBounds());
}

TEST_F (DeckPage, KeysLieOverTheDeckButtonsAtDesignSize)
{
    EXPECT_EQ (page->powerButton.getBounds(), juce::Rectangle<int> (110, 260, 60, 40));
    EXPECT_EQ (page->thirtyIpsButton.getBounds(), juce::Rectangle<int> (175, 260, 35, 20));
    EXPECT_EQ (page->syncButton.getBounds(), juce::Rectangle<int> (220, 260, 35, 20));
    EXPECT_EQ (page->preButton.getBounds(), juce::Rectangle<int> (220, 280, 35, 20));

    // The keys are invisible: the page looks the same with and without them.
    setState (1, 0, 0, false);
    // With Bypass on, this tick turns all the lamps off before the two pictures are taken.
    EditorTest::tick (*page, FXGUI::lampTimer);
    const auto withKeys = EditorTest::snapshot (*page);
    for (auto* key : { &page->powerButton, &page->thirtyIpsButton, &page->syncButton, &page->preButton })
        key->setVisible (false);
    // Only the keys' visibility differs between the two snapshots, so a difference in the pictures
    // could come only from the keys.
    EXPECT_TRUE (EditorTest::imagesMatch (withKeys, EditorTest::snapshot (*page), "keys-invisible", 0));
}

TEST_F (DeckPage, TimersRunOnlyWhileThePageIsOnScreen)
{
    // Returns those of the given timer ids that are running, in the order given, so one comparison
    // covers both the timers that should run and those that should not.
    auto running = [] (juce::MultiTimer& timers, std::vector<int> ids)
    {
        std::vector<int> on;
        for (int id : ids)
            if (timers.isTimerRunning (id))
                on.push_back (id);
        return on;
    };
    // The page has no parent and no window yet, so neither it nor its animation may use timers.
    EXPECT_TRUE (running (*page, { 0 }).empty());
    EXPECT_TRUE (running (page->animation, { 0, 1, 2, 3 }).empty());

    // In a parent, as in the page container, which hides and shows it.
    juce::Component container;
    container.setSize (784, 400);
    // Adds the page without making it visible. The container is on screen from the next line on,
    // but the page is not.
    container.addChildComponent (*page);
    EditorTest::DesktopWindow window (container);
    EXPECT_TRUE (running (*page, { 0 }).empty()) << "hidden page";

    page->setVisible (true);
    // Id 8 is asked for as well, to show that it stays stopped on a visible page.
    EXPECT_EQ (running (*page, { 0, 8 }), (std::vector<int> { 0 })) << "only the lamp timer: nothing else has work";
    EXPECT_EQ (page->getTimerInterval (0), 250);
    EXPECT_EQ (running (page->animation, { 0, 1, 2, 3 }), (std::vector<int> { 2, 3 }));

    // The page's own visible flag stays true here. The timers stop only if the page looks at
    // whether it is really showing, parents included.
    container.setVisible (false);
    EXPECT_TRUE (running (*page, { 0 }).empty()) << "hidden parent";
    EXPECT_TRUE (running (page->animation, { 0, 1, 2, 3 }).empty());
    container.setVisible (true);
    EXPECT_EQ (running (*page, { 0 }), (std::vector<int> { 0 }));
    // The page belongs to the fixture and not to the container, so it is taken out before the
    // container is destroyed.
    container.removeChildComponent (page.get());
}
} // namespace

namespace
{
// The photograph fills rows 0 to 329 at this width. The rest, down to row 339, must be painted
// black, because an opaque component has to fill its whole area.
TEST (DeckPageSize, IsOpaqueAndBlackBelowThePhotographWhenForcedTallerThanItsAspect)
{
    PluginProcessor processor;
    FXGUI page (processor);
    EXPECT_TRUE (page.isOpaque());
    page.setSize (784, 340);
    const auto shot = EditorTest::snapshot (page);
    for (int y : { 330, 335, 339 })
        for (int x : { 0, 400, 783 })
            EXPECT_EQ (EditorTest::pixelAt (shot, x, y), juce::Colours::black) << x << ", " << y;
    // The last row of the photograph must be fully opaque, with no soft edge towards the black
    // below.
    EXPECT_EQ (EditorTest::pixelAt (shot, 400, 329).getAlpha(), 255);
}
} // namespace

namespace
{
TEST (DeckPageTapeOff, ShowsTheEmptyDeckWithLoadAndPreLitWhileTapeSwSkipsTheTapeSection)
{
    PluginProcessor processor;
    // Set before the page is built. No tick follows, so the first picture must already show this
    // state.
    processor.params.tapeSw.store (1.0f);
    FXGUI page (processor);
    page.setSize (DeckGeometry::designWidth, DeckGeometry::designHeight);
    const auto shot = EditorTest::snapshot (page);
    EditorTest::saveSnapshot (shot, "tape-off");

    // The reference is the empty deck picture alone, stretched to the page.
    const auto emptyDeck = EditorTest::composite (page.getWidth(), page.getHeight(), [&] (juce::Graphics& g)
    {
        g.drawImage (EmbeddedImages::load ("fx_empty_deck_png"), page.getLocalBounds().toFloat(),
                     juce::RectanglePlacement::stretchToFit);
    });
    // The smallest rectangle of whole pixels that holds both reels, converted from deck to page
    // coordinates.
    const auto reels = DeckGeometry::toPage (TapeFXAnimation::leftReelPicture, page.getWidth(), page.getHeight())
                           .getUnion (DeckGeometry::toPage (TapeFXAnimation::rightReelPicture, page.getWidth(),
                                                            page.getHeight()))
                           .getSmallestIntegerContainer();
    // Only the reel area is compared, since the lit lamps make the page differ from the bare
    // picture elsewhere.
    EXPECT_TRUE (EditorTest::imagesMatch (shot.getClippedImage (reels), emptyDeck.getClippedImage (reels), "reels", 2));
    // STOP is expected because nothing has started playback on the new processor.
    for (auto lamp : { FXGUI::loadLamp, FXGUI::preLamp, FXGUI::powerLamp, FXGUI::stopLamp })
        EXPECT_GT (brightness (shot, page.lampAreas[lamp]), 0.45f) << lampNames[lamp];
    for (auto lamp : { FXGUI::syncLamp, FXGUI::thirtyIpsLamp, FXGUI::playLamp })
        EXPECT_LT (brightness (shot, page.lampAreas[lamp]), 0.35f) << lampNames[lamp];
}
} // namespace
