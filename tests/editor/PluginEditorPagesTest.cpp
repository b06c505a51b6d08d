// The pages inside the whole editor: where each panel state puts them, how they are wired to each other and to
// the header row, and what reaches them from the editor (colour-blind swap, view refresh, Ctrl+Alt gesture).

#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "editor/PluginEditor.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/EditorFixture.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/MessageQueue.h"
#include "support/editor/MouseEvents.h"
#include "support/editor/Snapshot.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Each test stores its settings first and calls open() afterwards, because the editor is built on
// demand and not in a set-up step. The processor, the host, the faked desktop and store() come
// from the fixture.
class EditorPages : public EditorTest::EditorFixture
{
protected:
    // The colour-blind mode belongs to the process, so left on it would carry over into the next
    // test of the same run.
    void TearDown() override
    {
        // The editor goes first, so none is alive when the mode changes back.
        editor.reset();
        ProcessWideValues::colourBlindMode = 0.0f;
    }

    PluginEditor& open()
    {
        // The new editor is complete before the assignment drops an old one. A second call without
        // editor.reset() would therefore have two editors on the same processor for a moment,
        // which is why the loops below close theirs at the end of a pass.
        editor = std::make_unique<PluginEditor> (processor);
        EditorTest::tick (*editor, PluginEditor::aboutTimer); // the first tick shows the header row
        return *editor;
    }

    // Needs open() first, as the editor pointer is empty until then.
    PluginGUI& container() { return editor->pageContainer; }

    // Takes the value in the parameter's own units, such as 3.0 for a gain. The host's side speaks
    // 0 to 1, hence the conversion, and the parameter's listeners are told as they are for a
    // change from the host. The id must exist, since an unknown one gives a null parameter.
    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Reads the value in the parameter's own units, so what setPlain() wrote can be compared
    // directly, without converting back from 0 to 1.
    float plain (const juce::String& id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    /** Where a child of a page is, in the editor's coordinates (for clicks through the window). */
    juce::Point<int> centreOf (juce::Component& control) const
    {
        // A component's bounds are relative to its parent, so the parent is the source of the
        // conversion. With the control itself as the source its own offset would be counted twice.
        return editor->getLocalArea (control.getParentComponent(), control.getBounds()).getCentre();
    }
};

/** The first component below root carrying this name. */
juce::Component* findByName (juce::Component& root, const juce::String& name)
{
    // Depth first: everything below one child is searched before its next sibling. The root's own
    // name is not looked at, and the result is null when nothing matches.
    for (auto* child : root.getChildren())
    {
        if (child->getName() == name)
            return child;
        if (auto* found = findByName (*child, name))
            return found;
    }
    return nullptr;
}

// One combination of the two collapsible panels, with the editor height expected for it at a width
// of 784.
struct PanelState
{
    // 2 is expanded and 1 collapsed, which leaves 0 free to mean that nothing is stored.
    int fx, lowerBar; // stored toggle + 1
    int height;
};

TEST_F (EditorPages, EachPanelStateShowsItsPagesInTheirAreas)
{
    // The FX page adds 330 to the height (300 to 630, 457 to 787) and the lower bar adds 157 (300
    // to 457, 630 to 787), whatever the state of the other panel.
    const PanelState states[] = { { 2, 1, 630 }, { 2, 2, 787 }, { 1, 2, 457 }, { 1, 1, 300 } };

    for (const auto& s : states)
    {
        SCOPED_TRACE (juce::String ("784 x ") + juce::String (s.height));
        // Stored before open(), because the height is checked straight after the editor is built.
        store (Identifiers::windowWidth, 784);
        store (Identifiers::expandFx, s.fx);
        store (Identifiers::expandLowerBar, s.lowerBar);
        auto& e = open();
        ASSERT_EQ (e.getHeight(), s.height);
        auto& gui = container();

        EXPECT_EQ (gui.fxPage.isVisible(), s.fx == 2);
        EXPECT_EQ (gui.lowerBar.isVisible(), s.lowerBar == 2);
        EXPECT_EQ (gui.fxPage.getBounds(), gui.getFxPageArea());
        EXPECT_EQ (gui.mainPage.getBounds(), gui.getMainPageArea());
        EXPECT_EQ (gui.lowerBar.getBounds(), gui.getLowerBarArea()) << "placed while hidden too";
        // The main page keeps its size of 784 by 255 in all four states. The FX page only pushes
        // it down by 330, from 26 to 356.
        EXPECT_EQ (gui.mainPage.getBounds(),
                   juce::Rectangle<int> (0, s.fx == 2 ? 356 : 26, 784, 255));
        // The bar starts one row before the main page ends: 356 + 255 is 611 and the bar is at
        // 610. It reaches the bottom edge of the editor exactly, as 610 + 177 is 787 and 280 + 177
        // is 457.
        if (s.lowerBar == 2)
            EXPECT_EQ (gui.lowerBar.getBounds(), juce::Rectangle<int> (0, s.fx == 2 ? 610 : 280, 784, 177));

        // Each shown page paints its own area: a strip at the left edge, where neither the header row, the
        // preset panel, the toggles nor the Hiss knob lie over it.
        const auto picture = EditorTest::snapshot (e);
        EditorTest::saveSnapshot (picture, "784x" + juce::String (s.height));
        const std::pair<juce::Component*, const char*> pages[] = { { &gui.fxPage, "fx-page-" },
                                                                   { &gui.mainPage, "main-page-" },
                                                                   { &gui.lowerBar, "lower-bar-" } };
        for (auto [page, name] : pages)
        {
            if (! page->isVisible())
                continue;
            // The main page's last row lies under the lower bar.
            const int rows = page == &gui.mainPage && s.lowerBar == 2 ? page->getHeight() - 1 : page->getHeight();
            // The strip is in the page's own coordinates. Shifted by the page's position it cuts
            // the same area out of the editor's picture, so an expanded bar at 610 is compared
            // from row 610 on. A clipped image still refers to the pixels of the whole one, so
            // both sides are copied into images of their own.
            const juce::Rectangle<int> strip { 0, 0, 190, rows };
            EXPECT_TRUE (EditorTest::imagesMatch (picture.getClippedImage (strip + page->getPosition()).createCopy(),
                                                  EditorTest::snapshot (*page).getClippedImage (strip).createCopy(),
                                                  name + juce::String (s.height), 2, 0));
        }
        // Closed here so that the next pass stores its settings while no editor is open.
        editor.reset();
    }
}

// The wiring is checked by address: the FX page must point at the very controls that the editor
// and the main page own, not at others of the same kind.
TEST_F (EditorPages, PagesAreWiredToTheHeaderAndToEachOtherAndTheSpareBarStaysIdle)
{
    auto& e = open();
    auto& gui = container();
    EXPECT_EQ (gui.fxPage.bypassButton.getComponent(), &e.bypassButton);
    EXPECT_EQ (gui.fxPage.speedSwitch.getComponent(), &gui.mainPage.ipsSlider);
    EXPECT_EQ (gui.fxPage.tapeModeSwitch.getComponent(), &gui.mainPage.tapeModeSlider);
    EXPECT_EQ (gui.mainPage.linker.firstSlider, &gui.mainPage.inputSlider);
    EXPECT_EQ (gui.mainPage.linker.secondSlider, &gui.mainPage.outputSlider);
    EXPECT_TRUE (gui.mainPage.linker.isLinked()) << "nothing stored: linked";

    // Built with the page, never on screen and silent.
    auto& toast = gui.mainPage.toast;
    EXPECT_EQ (toast.getParentComponent(), nullptr);
    EXPECT_FALSE (toast.isVisible());
    for (int id : { ToastMessage::fadeInTimer, ToastMessage::holdTimer, ToastMessage::fadeOutTimer })
        EXPECT_FALSE (toast.isTimerRunning (id));

    // The spare lower bar: no parent, no window, no timers, no bindings.
    EditorTest::DesktopWindow window (e);
    // Asked with the window already on the desktop, because without one isShowing() is false for
    // any component and the check would prove nothing.
    auto& spare = e.spareLowerBar;
    EXPECT_EQ (spare.getParentComponent(), nullptr);
    EXPECT_FALSE (spare.isShowing());
    EXPECT_EQ (spare.getNumAttachments(), 0);
    for (int id : { BarGUI::inactiveLookTimer, BarGUI::veilTimer })
        EXPECT_FALSE (spare.isTimerRunning (id));

    // The collapsed lower bar inside the window runs nothing either; expanded, it works and is bound.
    EXPECT_FALSE (gui.lowerBar.isTimerRunning (BarGUI::veilTimer));
    // Set without a notification, so the button's change handler and its dark transition stay out
    // of it. The resized() call then lays the pages out from the new toggle state.
    gui.expandLowerBarButton.setToggleState (true, juce::dontSendNotification);
    gui.resized();
    EXPECT_TRUE (gui.lowerBar.isTimerRunning (BarGUI::veilTimer));
    EXPECT_EQ (gui.lowerBar.getNumAttachments(), 14);
}

// POWER is the inverse of Bypass. Parameter, header button, key and lamp have to agree after each
// step, whichever side the change came from.
TEST_F (EditorPages, PowerKeyFollowsBypassAndDrivesItAsTheHeaderButtonDoes)
{
    auto& e = open();
    auto& deck = container().fxPage;
    EditorTest::DesktopWindow window (e);
    // The lamps are recomputed by a timer, so it is ticked before the bits are read. Lamp n is bit
    // n of shownLamps: a lamp numbered 2 would be tested with the mask 4.
    const auto lampLit = [&]
    {
        EditorTest::tick (deck, FXGUI::lampTimer);
        return (deck.shownLamps & (1 << FXGUI::powerLamp)) != 0;
    };

    EXPECT_TRUE (deck.powerButton.getToggleState()) << "not bypassed: POWER on from the start";
    EXPECT_TRUE (lampLit());

    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool bypassed;
    };
    // The steps build on each other, so their order counts. A click flips what the step before
    // left: the host's 1 becomes 0 by the header click, then 1 and 0 again by the two POWER
    // clicks.
    const Step steps[] = {
        { "the host switches Bypass on", [&] { setPlain (Identifiers::bypass, 1.0f); }, true },
        { "the header's Bypass is clicked", [&] { window.click (centreOf (e.bypassButton)); }, false },
        { "POWER is clicked", [&] { window.click (centreOf (deck.powerButton)); }, true },
        { "POWER is clicked again", [&] { window.click (centreOf (deck.powerButton)); }, false },
        { "the host switches Bypass on again", [&] { setPlain (Identifiers::bypass, 1.0f); }, true },
        { "the host switches it off", [&] { setPlain (Identifiers::bypass, 0.0f); }, false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        // The test dispatches no messages between the step and these checks, so all four have to
        // follow without such help.
        EXPECT_EQ (plain (Identifiers::bypass), step.bypassed ? 1.0f : 0.0f);
        EXPECT_EQ (e.bypassButton.getToggleState(), step.bypassed);
        EXPECT_EQ (deck.powerButton.getToggleState(), ! step.bypassed);
        EXPECT_EQ (lampLit(), ! step.bypassed);
    }
}

TEST_F (EditorPages, DeckKeysSetTheFrontPanelsSwitchesAndThirtyIpsFollowsIps)
{
    auto& e = open();
    auto& gui = container();
    auto& deck = gui.fxPage;
    EditorTest::DesktopWindow window (e);
    // Both switches start at 1, so the first press of 30 IPS and the first press of SYNC each have
    // a real change to make.
    setPlain (Identifiers::tapeIps, 1.0f);
    setPlain (Identifiers::tapeMode, 1.0f);
    EditorTest::dispatchPendingMessages();
    EXPECT_FALSE (deck.thirtyIpsButton.getToggleState()) << "IPS SW 1: the key is off";

    struct Step
    {
        const char* what;
        juce::Button& key;
        // Both values are checked after each step, so a key that moved the wrong switch would show
        // up too.
        float ips, tapeMode;
    };
    // 30 IPS flips its switch, so two presses go from 1 to 0 and back to 1. SYNC and PRE set a
    // fixed value instead: SYNC pressed twice gives 0 both times, and PRE brings back 1.
    const Step steps[] = {
        { "30 IPS sets IPS SW 0", deck.thirtyIpsButton, 0, 1 },
        { "30 IPS again sets 1", deck.thirtyIpsButton, 1, 1 },
        { "SYNC sets Tape SW 0", deck.syncButton, 1, 0 },
        { "SYNC again leaves it", deck.syncButton, 1, 0 },
        { "PRE sets Tape SW 1", deck.preButton, 1, 1 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        window.click (centreOf (step.key));
        EditorTest::dispatchPendingMessages(); // the switches tell their parameters asynchronously
        EXPECT_EQ (plain (Identifiers::tapeIps), step.ips);
        EXPECT_EQ (plain (Identifiers::tapeMode), step.tapeMode);
        EXPECT_EQ (gui.mainPage.ipsSlider.getValue(), step.ips);
        // The key is lit for switch value 0, so it shows the inverse of the parameter.
        EXPECT_EQ (deck.thirtyIpsButton.getToggleState(), step.ips == 0.0f);
    }

    // From the host, and from the front panel's own switch.
    setPlain (Identifiers::tapeIps, 0.0f);
    EditorTest::dispatchPendingMessages();
    EXPECT_TRUE (deck.thirtyIpsButton.getToggleState());
    // The notification is synchronous, so key and parameter can be checked at once without
    // dispatching messages.
    gui.mainPage.ipsSlider.setValue (1.0, juce::sendNotificationSync);
    EXPECT_FALSE (deck.thirtyIpsButton.getToggleState());
    EXPECT_EQ (plain (Identifiers::tapeIps), 1.0f);
}

TEST_F (EditorPages, ColourBlindSwapReachesTheLooksOfBothPagesWithinOneTickButNotTheSpareBar)
{
    auto& e = open();
    auto& gui = container();
    auto& main = gui.mainPage;
    auto& bar = gui.lowerBar;
    // The order has to match the registered table, because both are compared index by index below.
    LAFs::ButtonLAF* const buttonLooks[] = { &main.lowShelfLook, &main.highShelfLook, &main.lowBiasLook,
                                             &main.highBiasLook, &bar.lofiLook,       &bar.modulationLook,
                                             &bar.delayLook };
    // An Image is a counted handle on shared pixels. Holding the handles keeps the old pixels
    // alive, so their addresses cannot be reused and a later comparison of addresses is reliable.
    std::vector<juce::Image> before;
    for (auto* look : buttonLooks)
        before.push_back (look->strip);
    const auto selectorBefore = bar.delayIpsLook.lampImages[LAFs::SliderLAF::lampA].getFirst();

    // In the swap table's order, the first one deciding.
    const auto& registered = gui.getColourBlindLooks();
    // An assertion, because the entries are indexed up to 7 right after it.
    ASSERT_EQ (registered.size(), 8);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (registered[i].buttonLook, buttonLooks[i]) << i;
        // The four looks of the main page use image set 2, the three button looks of the lower bar
        // set 3.
        EXPECT_EQ (registered[i].imageSet, i < 4 ? 2 : 3) << i;
    }
    EXPECT_EQ (registered[7].sliderLook, &bar.delayIpsLook);
    EXPECT_EQ (registered[7].imageSet, 14);

    ProcessWideValues::colourBlindMode = 1.0f;
    // Changing the mode alone does nothing to the looks; this timer's tick picks it up.
    EditorTest::tick (e, PluginEditor::refreshTimer);
    for (size_t i = 0; i < std::size (buttonLooks); ++i)
    {
        EXPECT_EQ (buttonLooks[i]->colourBlindVariant, 1) << i;
        // Compares which pixel data the handle refers to, not the colours in it.
        EXPECT_FALSE (buttonLooks[i]->strip.getPixelData() == before[i].getPixelData()) << "new pictures " << i;
    }
    EXPECT_EQ (bar.delayIpsLook.colourBlindVariant, 1);
    EXPECT_FALSE (bar.delayIpsLook.lampImages[LAFs::SliderLAF::lampA].getFirst().getPixelData()
                  == selectorBefore.getPixelData());
    // The spare bar has no entry among the eight registered looks, so the tick passes it by.
    EXPECT_EQ (e.spareLowerBar.lofiLook.colourBlindVariant, 0);
    EXPECT_EQ (e.spareLowerBar.delayIpsLook.colourBlindVariant, 0);

    // The front panel, with a lit colour-blind switch (its knob off 0, so without the amber overlay).
    setPlain (Identifiers::lowShelfActive, 1.0f);
    setPlain (Identifiers::lowShelfGain, 3.0f);
    EditorTest::saveSnapshot (EditorTest::snapshot (main), "main-page");

    ProcessWideValues::colourBlindMode = 0.0f;
    EditorTest::tick (e, PluginEditor::refreshTimer);
    // Equal addresses mean that the swap back returns the very pictures of before and not a second
    // decoded copy.
    for (size_t i = 0; i < std::size (buttonLooks); ++i)
        EXPECT_TRUE (buttonLooks[i]->strip.getPixelData() == before[i].getPixelData()) << i;
}

TEST_F (EditorPages, CtrlAltOverAnyOfTheThirteenControlsNeutralisesOnlyThatOne)
{
    // The ids serve twice: as parameter ids for the processor and as component names for
    // findByName().
    const juce::String ids[] = { Identifiers::wow,          Identifiers::flutter,       Identifiers::loFiRange,
                                 Identifiers::delayHighPass, Identifiers::delayLowPass, Identifiers::delayFeedback,
                                 Identifiers::delayOffset,  Identifiers::delayBlend,    Identifiers::lowShelfGain,
                                 Identifiers::highShelfGain, Identifiers::lowBias,      Identifiers::highBias,
                                 Identifiers::hiss };
    // FX is expanded by default; with the lower bar expanded as well, both panels are open for the
    // search.
    store (Identifiers::expandLowerBar, 2);
    open();
    auto& gui = container();
    const auto ctrlAlt = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);

    for (const auto& id : ids)
    {
        SCOPED_TRACE (id);
        auto* control = findByName (gui, id);
        ASSERT_NE (control, nullptr);
        ASSERT_NE (dynamic_cast<juce::Slider*> (control), nullptr);

        // Keys and hovered components come from the faked desktop, and nothing reacts to them
        // until the timer below is ticked.
        desktop.modifiers = ctrlAlt;
        desktop.hovered = { control };
        EditorTest::tick (gui, PluginGUI::ctrlAltTimer);
        // All thirteen are asked in each pass: the hovered one must answer false and the other
        // twelve true.
        for (const auto& other : ids)
            EXPECT_EQ (processor.isControlEnabled (other), other != id) << other;
        EXPECT_FALSE (control->isEnabled());
        // JUCE keeps a component's alpha in 8 bits, so 0.5 comes back slightly off, near 0.498 or
        // 0.502. The 1.0 further down has an exact value.
        EXPECT_NEAR (control->getAlpha(), 0.5f, 0.01f);

        // Letting go has to restore the control with the next tick, otherwise it would still be
        // off when the following one is tested.
        desktop.modifiers = {};
        desktop.hovered.clear();
        EditorTest::tick (gui, PluginGUI::ctrlAltTimer);
        EXPECT_TRUE (processor.isControlEnabled (id));
        EXPECT_TRUE (control->isEnabled());
        EXPECT_EQ (control->getAlpha(), 1.0f);
    }

    // A switch is not one of them.
    desktop.modifiers = ctrlAlt;
    desktop.hovered = { &gui.mainPage.lowShelfButton };
    EditorTest::tick (gui, PluginGUI::ctrlAltTimer);
    EXPECT_TRUE (gui.mainPage.lowShelfButton.isEnabled());
    desktop.modifiers = {};
}

TEST_F (EditorPages, LinkedInputAndOutputMoveTogetherOnlyUnderTheUsersHand)
{
    auto& e = open();
    auto& main = container().mainPage;
    EditorTest::DesktopWindow window (e);
    ASSERT_TRUE (main.linkButton.getToggleState());

    // Presses in the middle of the knob, moves by dy and releases at the same point. A negative dy
    // is upwards and raises the value.
    const auto drag = [&] (juce::Slider& knob, int dy)
    {
        const auto from = centreOf (knob);
        window.press (from, EditorTest::leftButton);
        window.dragTo (from.translated (0, dy));
        window.release (from.translated (0, dy));
        EditorTest::dispatchPendingMessages();
    };

    // Linked: the output follows the input the other way.
    drag (main.inputSlider, -30);
    const auto input = plain (Identifiers::input);
    // Shows that the drag really moved the knob. If both stood at 0, the mirror check below would
    // pass without any movement.
    EXPECT_GT (input, 1.0f);
    EXPECT_NEAR (plain (Identifiers::output), -input, 1e-3f);

    // Unlinked by a click on the link: each moves alone, and the setting is stored.
    window.click (centreOf (main.linkButton));
    EXPECT_FALSE (main.linker.isLinked());
    // Stored as state plus 1, so 1 means unlinked.
    EXPECT_EQ ((int) processor.getExtraValue (Identifiers::sliderLink, Identifiers::extraTag), 1);
    const auto output = plain (Identifiers::output);
    drag (main.inputSlider, 20);
    EXPECT_LT (plain (Identifiers::input), input);
    // Compared exactly, since an unlinked output must not be written at all.
    EXPECT_EQ (plain (Identifiers::output), output);

    // Linked again: the new gesture counts from where the pair is.
    window.click (centreOf (main.linkButton));
    EXPECT_TRUE (main.linker.isLinked());
    const auto inputNow = plain (Identifiers::input);
    drag (main.outputSlider, -20);
    // After the unlinked drag the two are no longer opposites, so changes are compared instead of
    // values. From input 2 and output -5, raising the output to -4 has to lower the input to 1.
    // The old output reading still holds, as the output had not moved since.
    EXPECT_NEAR (plain (Identifiers::input) - inputNow, -(plain (Identifiers::output) - output), 1e-3f);
}

TEST_F (EditorPages, LinkedPairRecalledThroughTheEditorKeepsBothStoredValues)
{
    auto& e = open();
    auto& main = container().mainPage;
    ASSERT_TRUE (main.linker.isLinked());

    struct Recall
    {
        const char* what;
        std::function<void()> storeIt, recallIt;
    };
    // Declared outside the steps, because one lambda fills it and the other reads it later.
    juce::MemoryBlock chunk;
    const Recall recalls[] = {
        { "a restored state", [&] { chunk = host.saveChunk(); }, [&] { host.restoreChunk (chunk); } },
        { "an A/B switch",
          [&] { e.abSwitchButton.setToggleState (true, juce::sendNotificationSync); }, // B starts as a copy of A
          [&] { e.abSwitchButton.setToggleState (false, juce::sendNotificationSync); } },
    };
    for (const auto& r : recalls)
    {
        SCOPED_TRACE (r.what);
        // 4 and -1 are not opposites, so a recall that coupled the pair would end on a value other
        // than the stored one.
        setPlain (Identifiers::input, 4.0f);
        setPlain (Identifiers::output, -1.0f);
        r.storeIt();
        // Moves both away, so the recall has something to bring back. In the A/B case these zeros
        // land in slot B, while A keeps 4 and -1.
        setPlain (Identifiers::input, 0.0f);
        setPlain (Identifiers::output, 0.0f);
        EditorTest::dispatchPendingMessages();

        r.recallIt();
        EditorTest::dispatchPendingMessages(); // nothing queued may bring a coupled value afterwards
        EXPECT_NEAR (plain (Identifiers::input), 4.0f, 1e-4f);
        EXPECT_NEAR (plain (Identifiers::output), -1.0f, 1e-4f);
        EXPECT_NEAR (main.inputSlider.getValue(), 4.0, 1e-4);
        EXPECT_NEAR (main.outputSlider.getValue(), -1.0, 1e-4);
    }
}

// The first fields are what a preset stored, the last two lines what the front panel must show for
// it.
struct ViewSettings
{
    const char* what;
    double range;   // 0: none stored
    int link, theme; // stored state + 1; 0: none stored
    double shownRange;
    bool linked, classic;
};

TEST_F (EditorPages, ViewRefreshSetsTheFrontPanelsRangeLinkAndTheme)
{
    // The last case follows one with a range of 12, so it shows that a missing range goes back to
    // 1 instead of keeping the previous one. Missing link and theme give linked and Modern.
    const ViewSettings cases[] = {
        { "a preset with Classic faces, unlinked", 6.5, 1, 2, 6.5, false, true },
        { "a preset with Modern faces, linked", 12.0, 2, 1, 12.0, true, false },
        { "a preset that stored none of them", 0.0, 0, 0, 1.0, true, false },
    };
    auto& e = open();
    auto& main = container().mainPage;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        store (Identifiers::sourceGainRange, c.range);
        store (Identifiers::sliderLink, c.link);
        store (Identifiers::meterTheme, c.theme);
        e.refreshViewSettings();
        EditorTest::dispatchPendingMessages(); // the range arrives asynchronously

        EXPECT_DOUBLE_EQ (main.rangeSlider.getValue(), c.shownRange);
        EXPECT_EQ (main.linkButton.getToggleState(), c.linked);
        EXPECT_EQ (main.linker.isLinked(), c.linked);
        EXPECT_EQ (main.meterThemeButton.getToggleState(), c.classic);
        EXPECT_EQ (main.leftMeter.meterTheme, c.classic ? 1 : 0);
        // The Classic overlay exists for that theme alone, while the bypass overlay is there with
        // both.
        EXPECT_EQ (main.classicOverlay.isValid(), c.classic);
        EXPECT_TRUE (main.bypassOverlay.isValid());
    }
}
} // namespace
