/*
 * Builds the front panel page on a real processor and checks it from the outside and the inside.
 * Parameter changes go through the processor's value tree, clicks and drags through a desktop
 * window, and what the page does on its own timer happens when a test ticks it. Options such as
 * link, theme and screw are stored in the processor at once and reach the preset files after a
 * flush. Some notifications are asynchronous, so tests dispatch pending messages before looking at
 * their effect. Pictures are compared with compositions of the looks' own frames or with golden
 * images.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "editor/MainGUI.h"
#include "editor/widgets/EmbeddedImages.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/TemporaryDocumentsFolder.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/MessageQueue.h"
#include "support/editor/MouseEvents.h"
#include "support/editor/Snapshot.h"

#include <functional>
#include <memory>

namespace
{
// A page at design size on a processor of its own. The page is held by pointer so that a test can
// destroy it and build another on the same processor, the way stored settings are checked.
struct PageFixture
{
    PageFixture() { page->setSize (MainGUI::designWidth, MainGUI::designHeight); }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        // An unknown identifier gives a null pointer; the assertion reports it in debug builds
        // before it is dereferenced.
        auto* p = processor.getValueTreeState().getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        // The host side works with 0 to 1, so the plain value, for example a gain in the knob's
        // own units, is converted with the parameter's range. The notification is what makes the
        // attached controls follow.
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    void tickPage() { EditorTest::tick (*page, MainGUI::pageTimer); }

    TemporaryDocumentsFolder documents; // a preset library of its own
    HostLayer host;
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    // Declared last, so the page is destroyed while the processor it refers to is still alive.
    std::unique_ptr<MainGUI> page = std::make_unique<MainGUI> (processor);
};

bool looksInactive (const LAFs::ButtonLAF& look)
{
    // Compares image identity, not pixels: two juce::Image objects are equal when they share the
    // same pixel data. A greyed-out look uses its off frame for the on state as well, so the
    // button looks off whatever its toggle state is.
    return look.onImage == look.frames[0];
}

enum class Kind
{
    button,
    slider
};

struct BindingRow
{
    // Refers to a constant in Identifiers, so the row must not be built from a temporary string.
    const juce::String& id;
    Kind kind;
    // A function and not a reference, because the table is written before a page exists; each row
    // finds its control on the page it is given.
    std::function<juce::Component&(MainGUI&)> control;
};
} // namespace

TEST (MainGUI, BindingTable)
{
    // The fifteen parameters of the front panel: a host change moves the control, a control change reaches the
    // parameter, and the control carries the parameter's identifier as its name.
    const BindingRow rows[] = {
        { Identifiers::infoDump, Kind::button, [] (MainGUI& p) -> juce::Component& { return p.infoDumpButton; } },
        { Identifiers::input, Kind::slider, [] (MainGUI& p) -> juce::Component& { return p.inputSlider; } },
        { Identifiers::output, Kind::slider, [] (MainGUI& p) -> juce::Component& { return p.outputSlider; } },
        { Identifiers::shelfPosition, Kind::slider, [] (MainGUI& p) -> juce::Component& { return p.shelfPositionSlider; } },
        { Identifiers::lowShelfActive, Kind::button, [] (MainGUI& p) -> juce::Component& { return p.lowShelfButton; } },
        { Identifiers::lowShelfGain, Kind::slider, [] (MainGUI& p) -> juce::Component& { return p.lowShelfGainSlider; } },
        { Identifiers::highShelfActive, Kind::button, [] (MainGUI& p) -> juce::Component& { return p.highShelfButton; } },
        { Identifiers::highShelfGain, Kind::slider, [] (MainGUI& p) -> juce::Component& { return p.highShelfGainSlider; } },
        { Identifiers::tapeIps, Kind::slider, [] (MainGUI& p) -> juce::Component& { return p.ipsSlider; } },
        { Identifiers::tapeMode, Kind::slider, [] (MainGUI& p) -> juce::Component& { return p.tapeModeSlider; } },
        { Identifiers::tapeModel, Kind::slider, [] (MainGUI& p) -> juce::Component& { return p.formulaSlider; } },
        { Identifiers::lowBiasActive, Kind::button, [] (MainGUI& p) -> juce::Component& { return p.lowBiasButton; } },
        { Identifiers::lowBias, Kind::slider, [] (MainGUI& p) -> juce::Component& { return p.lowBiasSlider; } },
        { Identifiers::highBiasActive, Kind::button, [] (MainGUI& p) -> juce::Component& { return p.highBiasButton; } },
        { Identifiers::highBias, Kind::slider, [] (MainGUI& p) -> juce::Component& { return p.highBiasSlider; } },
    };

    PageFixture f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& control = row.control (*f.page);
        auto& param = f.parameter (row.id);
        // The name is the link between a control and its parameter, so a control bound to the
        // wrong row is caught before any value is moved.
        EXPECT_EQ (control.getName(), row.id);

        if (row.kind == Kind::button)
        {
            auto& button = dynamic_cast<juce::Button&> (control);
            const bool wasOn = param.getValue() >= 0.5f;
            EXPECT_EQ (button.getToggleState(), wasOn);
            // Moves to the opposite of the current state, whatever the default is, since setting
            // the same value again would show nothing.
            param.setValueNotifyingHost (wasOn ? 0.0f : 1.0f);
            EXPECT_EQ (button.getToggleState(), ! wasOn);
            // The way back starts at the button, so both directions of the binding are covered and
            // the parameter ends where it began.
            button.setToggleState (wasOn, juce::sendNotification);
            EXPECT_EQ (param.getValue() >= 0.5f, wasOn);
        }
        else
        {
            auto& slider = dynamic_cast<juce::Slider&> (control);
            // The slider must have taken its range from the parameter; a knob left on the default
            // range of 0 to 10 fails here.
            EXPECT_EQ (slider.getMinimum(), param.getNormalisableRange().start);
            EXPECT_EQ (slider.getMaximum(), param.getNormalisableRange().end);

            param.setValueNotifyingHost (1.0f);
            EXPECT_NEAR (slider.getValue(), param.getNormalisableRange().end, 1.0e-4);
            // The host has just moved the knob to the top, so setting the lowest value is a real
            // change for each range.
            const auto target = param.getNormalisableRange().start;
            slider.setValue (target, juce::sendNotificationSync);
            // The parameter holds 0 to 1 and is converted back before it is compared with the
            // slider's plain value.
            EXPECT_NEAR (param.convertFrom0to1 (param.getValue()), target, 1.0e-4);
        }
    }
}

TEST (MainGUI, IsOpaqueAndBlackBelowThePanelWhenForcedTallerThanItsAspect)
{
    // Opaque, the page is painted alone when its meters repaint: nothing under it is painted again.
    PageFixture f;
    EXPECT_TRUE (f.page->isOpaque());
    // Ten rows more than the artwork covers: the panel ends with row 254 and rows 255 to 264 must
    // be filled by the page itself. An opaque component has to paint every pixel, or old contents
    // would remain there.
    f.page->setSize (MainGUI::designWidth, MainGUI::designHeight + 10);
    const auto shot = EditorTest::snapshot (*f.page);
    for (int y : { 255, 260, 264 })
        for (int x : { 0, 300, 783 })
            EXPECT_EQ (EditorTest::pixelAt (shot, x, y), juce::Colours::black) << x << ", " << y;
    // The last row of the panel is fully covered too, so no translucent seam is left between the
    // artwork and the black part.
    EXPECT_EQ (EditorTest::pixelAt (shot, 5, 254).getAlpha(), 255);
}

TEST (MainGUI, LayoutAtDesignSize)
{
    PageFixture f;
    auto& p = *f.page;
    struct Row
    {
        juce::Component& control;
        juce::Rectangle<int> bounds;
    };
    // Bounds in page pixels at 784 by 255. The two meters touch, as 196 + 202 = 398, and the screw
    // lies across their seam. The Pre and Post buttons overlap the ends of the shelf position
    // knob, so their order from back to front matters for clicks.
    const Row rows[] = {
        { p.leftMeter, { 196, 25, 202, 101 } },         { p.rightMeter, { 398, 25, 202, 101 } },
        { p.screwSlider, { 380, 105, 35, 35 } },        { p.linkButton, { 382, 231, 33, 20 } },
        { p.inputSlider, { 240, 138, 80, 115 } },       { p.outputSlider, { 469, 138, 80, 115 } },
        { p.preButton, { 94, 65, 33, 17 } },            { p.shelfPositionSlider, { 94, 74, 33, 42 } },
        { p.postButton, { 94, 102, 33, 17 } },          { p.lowShelfButton, { 30, 42, 60, 17 } },
        { p.lowShelfGainSlider, { 50, 70, 46, 65 } },   { p.highShelfButton, { 127, 42, 60, 17 } },
        { p.highShelfGainSlider, { 122, 70, 46, 65 } }, { p.tapeModeSlider, { 367, 136, 59, 95 } },
        { p.formulaSlider, { 633, 69, 102, 50 } },      { p.ipsSlider, { 633, 160, 102, 50 } },
        { p.lowBiasButton, { 30, 134, 60, 17 } },       { p.lowBiasSlider, { 50, 161, 46, 65 } },
        { p.highBiasButton, { 127, 134, 60, 17 } },     { p.highBiasSlider, { 122, 161, 46, 65 } },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.control.getBounds(), row.bounds) << row.control.getName();

    // The looks draw where the panel's artwork expects them.
    EXPECT_FLOAT_EQ (p.shelfPositionLook.drawWidth, 14.85f);
    EXPECT_NEAR (p.shelfPositionLook.drawHeight, 18.48f, 1.0e-4f);
    EXPECT_FLOAT_EQ (p.shelfPositionLook.centreX, 0.5f);
    EXPECT_FLOAT_EQ (p.shelfPositionLook.centreY, 1.0f);
    // The number of pixels the mouse travels for the whole range, here equal to the knob's width
    // of 33.
    EXPECT_EQ (p.shelfPositionSlider.getMouseDragSensitivity(), 33);
    EXPECT_FALSE (p.shelfPositionLook.showValueLabel);
    EXPECT_FLOAT_EQ (p.screwLook.drawWidth, 15.0f);
    EXPECT_FLOAT_EQ (p.screwLook.drawHeight, 15.0f);
    EXPECT_FLOAT_EQ (p.screwLook.centreX, 0.5f);
    EXPECT_FLOAT_EQ (p.inputLook.imageWidth, 80.0f);
    EXPECT_FLOAT_EQ (p.lowShelfLook.imageWidth, 60.0f);
    EXPECT_FLOAT_EQ (p.lowShelfLook.imageHeight, 17.0f);

    // The meters and the knobs are children; the hidden parts are not.
    for (auto* hidden : std::initializer_list<juce::Component*> { &p.infoDumpButton, &p.meterThemeButton, &p.responseView,
                                                                 &p.gainReductionMeter, &p.rangeSlider, &p.bandSelectSlider })
        EXPECT_EQ (hidden->getParentComponent(), nullptr);
    for (auto* band : p.bandPanels)
        EXPECT_EQ (band->getParentComponent(), nullptr);
    EXPECT_EQ (p.leftMeter.getParentComponent(), &p);
}

TEST (MainGUI, SwitchesThatDoNothingUnderBypassOrTapeSwLookInactive)
{
    struct Case
    {
        float bypass, tapeSw;
        bool formulaAndIps, tapeMode, sectionSwitches;
    };
    // Bypass greys out everything listed. With tapeMode at 1 only the formula and ips switches
    // lose their effect, while the tape mode knob stays active, since it is the way back.
    const Case cases[] = { { 0, 0, false, false, false }, { 0, 1, true, false, false },
                           { 1, 0, true, true, true },    { 1, 1, true, true, true } };

    PageFixture f;
    auto& p = *f.page;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bypass) + " " + juce::String (c.tapeSw));
        f.setParameter (Identifiers::bypass, c.bypass);
        f.setParameter (Identifiers::tapeMode, c.tapeSw);
        // The looks are updated on the page's timer and not by the parameter change, so without
        // this tick the old state would be checked.
        f.tickPage();
        EXPECT_EQ (p.ipsLook.inactive != 0, c.formulaAndIps);
        EXPECT_EQ (p.formulaLook.inactive != 0, c.formulaAndIps);
        EXPECT_EQ (p.tapeModeLook.inactive != 0, c.tapeMode);
        for (auto* look : { &p.linkLook, &p.lowShelfLook, &p.highShelfLook, &p.lowBiasLook, &p.highBiasLook })
            EXPECT_EQ (looksInactive (*look), c.sectionSwitches);

        // Switched on with its knob at 0, a section switch shows the amber overlay unless it is greyed out:
        // under Bypass it shows the plain off frame.
        const auto expected = EditorTest::composite (p.lowShelfButton.getWidth(), p.lowShelfButton.getHeight(), [&] (juce::Graphics& g)
        {
            const auto area = p.lowShelfButton.getLocalBounds().toFloat();
            g.drawImage (p.lowShelfLook.frames[c.sectionSwitches ? 0 : 1], area, juce::RectanglePlacement::stretchToFit);
            if (! c.sectionSwitches)
                g.drawImage (p.lowShelfLook.overlayImage, area, juce::RectanglePlacement::stretchToFit);
        });
        // The picture is meaningful only for a switch that is on: an off switch shows its off
        // frame with or without Bypass.
        ASSERT_TRUE (p.lowShelfButton.getToggleState());
        EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (p.lowShelfButton), expected,
                                              c.sectionSwitches ? "ls-greyed" : "ls-amber"));
    }

    // Reloading a look (the colour-blind swap) while Bypass is on: the next tick greys it out again.
    f.setParameter (Identifiers::bypass, 1.0f);
    f.tickPage();
    // Loading puts the normal on image back and so removes the greying.
    p.lowShelfLook.loadImages (2);
    EXPECT_FALSE (looksInactive (p.lowShelfLook));
    f.tickPage();
    // Bypass has not changed since the last tick, so the page may not rely on a change of the
    // parameter: each tick has to look at the state of the look itself.
    EXPECT_TRUE (looksInactive (p.lowShelfLook));
}

TEST (MainGUI, SectionSwitchOverlayOnlyWhileItsKnobIsAtZero)
{
    EditorTest::ScopedEmbeddedTypeface typeface;
    PageFixture f;
    auto& p = *f.page;

    struct Pair
    {
        const juce::String& switchId;
        const juce::String& knobId;
        LAFs::ButtonLAF& look;
        juce::Button& button;
        float step; // the knob's interval
    };
    // The gains move in steps of 0.01 and the biases in steps of 0.1, so step is the value nearest
    // to zero that each knob can take.
    const Pair pairs[] = { { Identifiers::lowShelfActive, Identifiers::lowShelfGain, p.lowShelfLook, p.lowShelfButton, 0.01f },
                           { Identifiers::highShelfActive, Identifiers::highShelfGain, p.highShelfLook, p.highShelfButton, 0.01f },
                           { Identifiers::lowBiasActive, Identifiers::lowBias, p.lowBiasLook, p.lowBiasButton, 0.1f },
                           { Identifiers::highBiasActive, Identifiers::highBias, p.highBiasLook, p.highBiasButton, 0.1f } };

    for (const auto& pair : pairs)
    {
        f.setParameter (pair.switchId, 1.0f);
        // Zero comes first and last, which checks that the overlay goes away and comes back; one
        // step on either side of zero must already remove it.
        for (float v : { 0.0f, pair.step, -pair.step, 0.5f, -10.0f, 0.0f })
        {
            SCOPED_TRACE (pair.knobId + " " + juce::String (v));
            f.setParameter (pair.knobId, v);
            // The limit excludes 0.01 itself, so the smallest step of a gain knob, 0.01, counts as
            // not zero.
            const bool overlay = std::abs (v) < 0.01f;
            // Read directly after the parameter change and without a page tick: the overlay
            // follows the knob at once, unlike the greying under Bypass.
            EXPECT_EQ (pair.look.overlayBlock == 0.0f, overlay);

            const auto expected = EditorTest::composite (pair.button.getWidth(), pair.button.getHeight(), [&] (juce::Graphics& g)
            {
                const auto area = pair.button.getLocalBounds().toFloat();
                g.drawImage (pair.look.frames[1], area, juce::RectanglePlacement::stretchToFit);
                if (overlay)
                    g.drawImage (pair.look.overlayImage, area, juce::RectanglePlacement::stretchToFit);
            });
            EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (pair.button), expected,
                                                  pair.switchId + (overlay ? "-amber" : "-lit")));
        }
    }
}

// The defaults of a page that finds no option in the preset. An absent link option means on,
// whereas an absent theme means the Modern face, so the two cannot share one rule for missing
// values.
TEST (MainGUI, NothingStoredGivesLinkOnModernFacesAndScrewAtZero)
{
    PageFixture f;
    auto& p = *f.page;
    EXPECT_TRUE (p.linkButton.getToggleState());
    EXPECT_FALSE (p.meterThemeButton.getToggleState());
    EXPECT_EQ (p.leftMeter.meterTheme, 0);
    EXPECT_STREQ (p.bypassOverlay.getResourceName(), "main_overlay_dbfs_unlit_png");
    // The second overlay belongs to the Classic face; on the Modern face the page holds none.
    EXPECT_FALSE (p.classicOverlay.isValid());
    EXPECT_EQ (p.screwSlider.getValue(), 0.0);
    EXPECT_EQ (p.screwSlider.getMinimum(), -5.0);
    EXPECT_EQ (p.screwSlider.getMaximum(), 5.0);
    EXPECT_EQ (p.screwSlider.getInterval(), 0.1);
    EXPECT_EQ (p.screwSlider.getDoubleClickReturnValue(), 0.0);
    EXPECT_TRUE (p.screwSlider.isDoubleClickReturnEnabled());
    EXPECT_TRUE (p.isTimerRunning (MainGUI::pageTimer));
    EXPECT_EQ (p.getTimerInterval (MainGUI::pageTimer), 250);
}

TEST (MainGUI, StoredSettingsAreRestored)
{
    PageFixture f;
    // Switches are stored as 1 for off and 2 for on, which leaves a missing option distinguishable
    // from off. The screw is stored as its plain value.
    f.processor.setExtraValue (1, Identifiers::sliderLink, Identifiers::extraTag);  // off
    f.processor.setExtraValue (2, Identifiers::meterTheme, Identifiers::extraTag);  // Classic
    f.processor.setExtraValue (-3.5, Identifiers::vuScrew, Identifiers::extraTag);
    // The old page is destroyed before the new one is built. Assigning alone would construct the
    // second page while the first was still alive on the same processor.
    f.page.reset();
    f.page = std::make_unique<MainGUI> (f.processor);
    // Taken only now, because a reference to the first page would no longer be valid.
    auto& p = *f.page;

    EXPECT_FALSE (p.linkButton.getToggleState());
    EXPECT_TRUE (p.meterThemeButton.getToggleState());
    EXPECT_EQ (p.rightMeter.meterTheme, 1);
    EXPECT_STREQ (p.bypassOverlay.getResourceName(), "main_overlay_vu_unlit_png");
    EXPECT_STREQ (p.classicOverlay.getResourceName(), "main_overlay_vu_lit_png");
    EXPECT_DOUBLE_EQ (p.screwSlider.getValue(), -3.5);
    // Restoring must reach the meters and not only the knob. Below zero each unit takes 0.05 off
    // the attack time of 0.5, so -3.5 gives 0.325.
    EXPECT_NEAR (p.leftMeter.inputDetector.attackTime, 0.5 - 0.5 * 0.1 * 3.5, 1.0e-6);
}

TEST (MainGUI, AClickOnAMeterTogglesTheThemeAndStoresIt)
{
    PageFixture f;
    auto& p = *f.page;
    EditorTest::DesktopWindow window (p);
    // The left meter's centre is 297, 75, so the click lands at 327, 45 on the face.
    const auto onLeftMeter = p.leftMeter.getBounds().getCentre().translated (30, -30);

    window.click (onLeftMeter);
    // The click goes to the meter, yet the state is kept by the theme button, which is not on the
    // page; both meters and the stored option follow that button.
    EXPECT_TRUE (p.meterThemeButton.getToggleState());
    EXPECT_EQ (p.leftMeter.meterTheme, 1);
    EXPECT_EQ (p.rightMeter.meterTheme, 1);
    EXPECT_EQ ((int) f.processor.getExtraValue (Identifiers::meterTheme, Identifiers::extraTag), 2);
    // The preset files follow in steps; the click itself wrote none.
    EXPECT_EQ ((int) f.processor.getDefaultPresetExtraValue (Identifiers::meterTheme, Identifiers::extraTag), -1);
    f.processor.flushPendingPresetOptionWrites();
    EXPECT_EQ (f.processor.getDefaultPresetExtraValue (Identifiers::meterTheme, Identifiers::extraTag).toString(), "2");

    // A click on the meter's own switch flips the switch, not the theme.
    const bool raw = p.rightMeter.rawInputSwitch.getToggleState();
    // The switch's bounds are relative to its meter, so the meter's position is added to get a
    // point on the page.
    window.click (p.rightMeter.rawInputSwitch.getBounds().getCentre() + p.rightMeter.getPosition());
    EXPECT_NE (p.rightMeter.rawInputSwitch.getToggleState(), raw);
    // Both switches start in the same state and the left one follows its partner, so it must now
    // show the opposite of the old value.
    EXPECT_EQ (p.leftMeter.rawInputSwitch.getToggleState(), ! raw);
    EXPECT_TRUE (p.meterThemeButton.getToggleState());

    window.click (p.rightMeter.getBounds().getCentre().translated (0, -30));
    EXPECT_FALSE (p.meterThemeButton.getToggleState());
    // Modern is stored as 1 and not removed, so a page built later restores it as an explicit
    // choice.
    EXPECT_EQ ((int) f.processor.getExtraValue (Identifiers::meterTheme, Identifiers::extraTag), 1);
    EXPECT_FALSE (p.classicOverlay.isValid());
    f.processor.flushPendingPresetOptionWrites();
}

TEST (MainGUI, ReleasingTheScrewStoresItAndFlipsInfoDump)
{
    PageFixture f;
    auto& p = *f.page;
    EditorTest::DesktopWindow window (p);
    // Works off what building and showing the page has left behind, so that a later change of
    // InfoDump can only come from the mouse actions below.
    EditorTest::dispatchPendingMessages();
    f.tickPage();
    EditorTest::dispatchPendingMessages();
    auto& infoDump = f.parameter (Identifiers::infoDump);
    const float before = infoDump.getValue();

    // Dragging an ordinary knob stores nothing.
    const auto knob = p.lowShelfGainSlider.getBounds().getCentre();
    window.press (knob, EditorTest::leftButton);
    window.dragTo (knob.translated (0, -20));
    window.release (knob.translated (0, -20));
    f.tickPage();
    EditorTest::dispatchPendingMessages();
    // An ordinary knob writes its parameter and nothing else; a refresh request here would flip
    // InfoDump on every drag.
    EXPECT_EQ (infoDump.getValue(), before);
    EXPECT_FALSE (f.processor.editorRefreshRequested);

    // Dragging the screw and letting go stores its value; the next page tick flips InfoDump once.
    const auto screw = p.screwSlider.getBounds().getCentre();
    window.press (screw, EditorTest::leftButton);
    window.dragTo (screw.translated (0, -15));
    window.release (screw.translated (0, -15));
    // How far 15 pixels turn the screw is left open; the checks below use the value that resulted.
    const auto value = p.screwSlider.getValue();
    EXPECT_GT (value, 0.0);
    EXPECT_DOUBLE_EQ ((double) f.processor.getExtraValue (Identifiers::vuScrew, Identifiers::extraTag), value);
    // Above zero each unit adds 0.3 to the attack time, six times the slope below zero, so the
    // screw at 5 gives 0.5 + 1.5 = 2.0.
    EXPECT_NEAR (p.leftMeter.inputDetector.attackTime, 0.5 + 0.5 * 0.6 * value, 1.0e-5);
    EXPECT_TRUE (f.processor.editorRefreshRequested);

    // The tick takes the request back and clicks the hidden toggle. Clearing the flag is what
    // keeps the following ticks from flipping InfoDump again.
    f.tickPage();
    EXPECT_FALSE (f.processor.editorRefreshRequested);
    EditorTest::dispatchPendingMessages(); // the hidden toggle's click is asynchronous
    EXPECT_NE (infoDump.getValue(), before);
    f.tickPage();
    EditorTest::dispatchPendingMessages();
    EXPECT_NE (infoDump.getValue(), before); // once, not on every tick

    // Releasing the screw stored the value in the processor only; the Default preset is compared
    // after the flush.
    f.processor.flushPendingPresetOptionWrites();
    EXPECT_DOUBLE_EQ ((double) f.processor.getDefaultPresetExtraValue (Identifiers::vuScrew, Identifiers::extraTag),
                      value);

    // A double click returns it to 0, stored on that release.
    window.doubleClick (screw);
    EXPECT_EQ (p.screwSlider.getValue(), 0.0);
    // Zero is stored like any other value, so it replaces the earlier one instead of leaving it in
    // place.
    EXPECT_DOUBLE_EQ ((double) f.processor.getExtraValue (Identifiers::vuScrew, Identifiers::extraTag), 0.0);
    f.processor.flushPendingPresetOptionWrites();
    EXPECT_DOUBLE_EQ ((double) f.processor.getDefaultPresetExtraValue (Identifiers::vuScrew, Identifiers::extraTag), 0.0);
}

TEST (MainGUI, HitAreasOfTheSectionSwitchesAndPrePost)
{
    PageFixture f;
    auto& p = *f.page;
    EditorTest::DesktopWindow window (p);

    struct Case
    {
        juce::Button& button;
        float fraction; // where along its width the click lands
        bool toggles;
    };
    // The dead part of each switch lies on the outer side of its pair: on the left for lowShelf
    // and lowBias, on the right for highShelf and highBias. The low shelf switch starts at x 30
    // and is 60 wide, so 0.2 clicks at 42 and does nothing, while 0.5 clicks at 60 and toggles.
    const Case cases[] = { { p.lowShelfButton, 0.2f, false }, { p.lowShelfButton, 0.5f, true },
                           { p.lowBiasButton, 0.25f, false }, { p.lowBiasButton, 0.9f, true },
                           { p.highShelfButton, 0.9f, false }, { p.highShelfButton, 0.5f, true },
                           { p.highBiasButton, 0.8f, false },  { p.highBiasButton, 0.1f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button.getName() + " " + juce::String (c.fraction));
        // Read anew for every case, since the cases share one page and earlier clicks have already
        // toggled some of the switches.
        const bool before = c.button.getToggleState();
        const auto b = c.button.getBounds();
        window.click ({ b.getX() + (int) (c.fraction * (float) b.getWidth()), b.getCentreY() });
        EXPECT_EQ (c.button.getToggleState() != before, c.toggles);
    }

    auto& shelfPosition = f.parameter (Identifiers::shelfPosition);
    // Pre is clicked first and sets 1, so the click on Post after it has to bring about a change
    // to reach 0.
    window.click (p.preButton.getBounds().getCentre());
    EXPECT_EQ (shelfPosition.getValue(), 1.0f);
    // This point, 110, 110, is also inside the shelf position knob, which covers rows 74 to 115,
    // so the button has to get the click ahead of the knob.
    window.click (p.postButton.getBounds().getCentre());
    EXPECT_EQ (shelfPosition.getValue(), 0.0f);
}

TEST (MainGUI, LinkButtonStoresItsStateAndAsksForARefresh)
{
    PageFixture f;
    auto& p = *f.page;
    // Cleared first, so that the flag found below was set by this click and not while the page was
    // being built.
    f.processor.editorRefreshRequested = false;
    p.linkButton.setToggleState (false, juce::sendNotification);
    EXPECT_EQ ((int) f.processor.getExtraValue (Identifiers::sliderLink, Identifiers::extraTag), 1);
    EXPECT_TRUE (f.processor.editorRefreshRequested);
    p.linkButton.setToggleState (true, juce::sendNotification);
    EXPECT_EQ ((int) f.processor.getExtraValue (Identifiers::sliderLink, Identifiers::extraTag), 2);
}

// The four slots are input left, input right, output left and output right, in that order. Values
// falling by 1 dB per slot make a getter that reads the wrong slot visible.
TEST (MainGUI, MetersReadTheProcessorsMeterValues)
{
    PageFixture f;
    auto& meters = f.processor.meters;
    for (int i = 0; i < 4; ++i)
        meters.peakLevel[i].current = -10.0 - i;

    // Stereo: each meter reads its own channel.
    ASSERT_TRUE (f.host.prepare (44100.0, 512, 2));
    // Written again after prepare, so the checks do not depend on what preparing does to the
    // levels.
    for (int i = 0; i < 4; ++i)
        meters.peakLevel[i].current = -10.0 - i;
    EXPECT_EQ (f.page->leftMeter.inputPeakGetter(), -10.0f);
    EXPECT_EQ (f.page->rightMeter.inputPeakGetter(), -11.0f);
    EXPECT_EQ (f.page->leftMeter.outputPeakGetter(), -12.0f);
    EXPECT_EQ (f.page->rightMeter.outputPeakGetter(), -13.0f);

    // The RMS getters read and reset: the loudest level since the last read, then the last read again.
    meters.rmsLevel[1] = -20.0;
    meters.rmsNewData[1] = true;
    EXPECT_EQ (f.page->rightMeter.inputRmsGetter(), -20.0f);
    // The read puts the slot back to the floor, so that the next block's level can be a new
    // maximum.
    EXPECT_EQ (meters.rmsLevel[1].load(), (double) meters.meterFloor);
    // No new data has arrived since, so the getter repeats its last value. Returning the floor
    // instead would make the needle drop whenever the meter polls faster than the audio delivers.
    EXPECT_EQ (f.page->rightMeter.inputRmsGetter(), -20.0f);

    // Mono: the right meter's peak needles follow the left channel; its RMS still comes from the right slots.
    ASSERT_TRUE (f.host.prepare (44100.0, 512, 1));
    for (int i = 0; i < 4; ++i)
        meters.peakLevel[i].current = -10.0 - i;
    // In mono there is no right channel to measure, so the right meter's peaks come from slots 0
    // and 2, here -10 and -12.
    EXPECT_EQ (f.page->rightMeter.inputPeakGetter(), -10.0f);
    EXPECT_EQ (f.page->rightMeter.outputPeakGetter(), -12.0f);
    meters.rmsLevel[3] = -30.0;
    meters.rmsNewData[3] = true;
    EXPECT_EQ (f.page->rightMeter.outputRmsGetter(), -30.0f);
}

TEST (MainGUI, BandSelectorShowsOnePanelAndSilencesListen)
{
    PageFixture f;
    auto& p = *f.page;
    // An assertion, because the loops below index the panels from 0 to 4.
    ASSERT_EQ (p.bandPanels.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (p.bandPanels[i]->title, "Band " + juce::String (i + 1));
    EXPECT_EQ (p.responseView.bandSelector, &p.bandSelectSlider);

    // Set without a notification on two panels, the first and the one about to be selected, to
    // show that the change silences the chosen panel as well.
    p.bandPanels[0]->listenButton.setToggleState (true, juce::dontSendNotification);
    p.bandPanels[3]->listenButton.setToggleState (true, juce::dontSendNotification);
    p.responseView.bandButtons[3].setToggleState (true, juce::sendNotification); // a click on box 4
    EditorTest::dispatchPendingMessages(); // the selector's change notification is asynchronous
    // The selector counts from 1 and the panels from 0, so box index 3 gives the value 4 and shows
    // panel 3.
    EXPECT_EQ (p.bandSelectSlider.getValue(), 4.0);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (p.bandPanels[i]->isVisible(), i == 3);
        EXPECT_FALSE (p.bandPanels[i]->listenButton.getToggleState());
        // Being visible is not enough to start the timer: the panel has no parent and is in no
        // window, so it costs nothing while hidden from the page.
        EXPECT_FALSE (p.bandPanels[i]->isTimerRunning (BandGUI::repaintTimer)); // never on screen
    }
    EXPECT_FALSE (p.responseView.isTimerRunning());
    EXPECT_FALSE (p.gainReductionMeter.isTimerRunning (meters::BWLimiterGRMeter::pollTimer));
}

TEST (MainGUI, FrontPanelSnapshots)
{
    EditorTest::ScopedEmbeddedTypeface typeface;

    struct Case
    {
        const char* name;
        // Runs on a fresh page before the tick and the picture; an empty function gives the
        // untouched page.
        std::function<void (PageFixture&)> setUp;
    };
    const Case cases[] = {
        { "MainGUI-fresh", [] (PageFixture&) {} },
        { "MainGUI-bypass", [] (PageFixture& f) { f.setParameter (Identifiers::bypass, 1.0f); } },
        { "MainGUI-classic", [] (PageFixture& f) { f.page->meterThemeButton.setToggleState (true, juce::sendNotification); } },
        { "MainGUI-classic-bypass", [] (PageFixture& f)
          {
              f.page->meterThemeButton.setToggleState (true, juce::sendNotification);
              f.setParameter (Identifiers::bypass, 1.0f);
          } },
        { "MainGUI-colourblind", [] (PageFixture& f)
          {
              // What the editor's colour-blind swap does to the page's four section switches.
              for (auto* look : { &f.page->lowShelfLook, &f.page->highShelfLook, &f.page->lowBiasLook, &f.page->highBiasLook })
              {
                  look->colourBlindVariant = 1;
                  // Setting the variant alone changes nothing on screen; the images are loaded
                  // again, with the index already in use, to pick it up.
                  look->loadImages (look->imageIndex);
              }
              f.setParameter (Identifiers::lowShelfGain, 3.0f); // one switch lit without its amber overlay
          } },
        { "MainGUI-knobs", [] (PageFixture& f)
          {
              f.setParameter (Identifiers::input, 18.0f);
              f.setParameter (Identifiers::output, -18.0f);
              f.setParameter (Identifiers::highShelfGain, 10.0f);
              f.setParameter (Identifiers::lowBias, -10.0f);
              f.setParameter (Identifiers::tapeIps, 1.0f);
              f.setParameter (Identifiers::tapeModel, 1.0f);
              f.setParameter (Identifiers::shelfPosition, 1.0f);
              f.setParameter (Identifiers::highBiasActive, 0.0f);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new fixture for each case, so that options and parameters of one picture cannot show
        // up in the next.
        PageFixture f;
        c.setUp (f);
        // Bypass and tape mode reach the looks on this tick; without it the bypass pictures would
        // show active switches.
        f.tickPage();
        auto picture = EditorTest::snapshot (*f.page);
        // Saved before the masking, so the stored picture still has its readouts for someone
        // looking at a difference.
        EditorTest::saveSnapshot (picture, "unmasked");

        // The meters' numeric readouts are rasterised slightly differently by different compilers' builds of
        // the font renderer: they are checked on their own (IOMeter tests) and masked here.
        juce::Graphics g (picture);
        g.setColour (juce::Colours::magenta);
        for (auto* meter : { &f.page->leftMeter, &f.page->rightMeter })
        {
            const auto w = (float) meter->getWidth(), h = (float) meter->getHeight();
            // The left edges of the input and output readouts in a design 784 wide. On a meter 202
            // wide they become 15 and 136, each 43 wide and 19 high from row 73; adding the
            // meter's position places the first mask at 211, 98 on the page.
            for (float x : { 60.0f, 530.0f })
                g.fillRect (juce::Rectangle<int> ((int) (w * x / 784.0f), (int) (h * 185.0f / 255.0f),
                                                  (int) (w * 170.0f / 784.0f), (int) (h * 50.0f / 255.0f))
                                + meter->getPosition());
        }
        EXPECT_TRUE (EditorTest::matchesGolden (picture, c.name));
    }
}
