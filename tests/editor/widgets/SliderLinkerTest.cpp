/*
 * Exercises the coupling of two rotary sliders: a user gesture on one moves the other mirrored, in
 * parallel or not at all, depending on the link switch and the modifier keys held. Each test sets
 * the starting pair silently, builds a linker over both sliders, then changes values either inside
 * a drag notification, through the linker's key handler or with no gesture around them. That
 * difference decides whether the partner follows. The last test runs the same rules through
 * parameter attachments and a saved host state.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "editor/widgets/MSlider.h"
#include "editor/widgets/SliderLinker.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/editor/ScopedDesktopQueries.h"

#include <initializer_list>
#include <memory>

namespace
{
const auto shift = juce::ModifierKeys::shiftModifier;
const auto alt = juce::ModifierKeys::altModifier;
const auto ctrl = juce::ModifierKeys::ctrlModifier;

class SliderLinkerTest : public ::testing::Test
{
protected:
    SliderLinkerTest()
    {
        for (auto* s : { &input, &output })
        {
            s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            // Both sliders share the limits of -18 and 18, which the clamping cases below rely on.
            s->setRange (-18.0, 18.0, 0.01);
        }
    }

    EditorTest::ScopedDesktopQueries desktop;
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    MSlider input { "bv_k307_input_sldr" };
    MSlider output { "bv_k307_output_sldr" };

    /** One user gesture on the slider (a drag, the wheel or a typed value), moving it through the values. */
    static void drag (juce::Slider& slider, std::initializer_list<double> values)
    {
        // Sends the drag start now and the drag end when the helper returns, so all the values
        // belong to one gesture. Synchronous notification lets listeners finish before the next
        // value is set.
        const juce::Slider::ScopedDragNotification gesture (slider);
        for (const auto v : values)
            slider.setValue (v, juce::sendNotificationSync);
    }
};

struct LinkCase
{
    const char* what;
    bool linked;
    juce::ModifierKeys keys;
    bool moveOutput;           // false: the user moves the input
    double startIn, startOut;
    // The outer list holds gestures, the inner ones the values within each. These lists don't own
    // their elements, so a LinkCase copied out of the table must not outlive it.
    std::initializer_list<std::initializer_list<double>> gestures;
    double endIn, endOut;
};

TEST_F (SliderLinkerTest, CouplesTheUsersGesturesMirroredParallelOrNotAtAll)
{
    // Mirroring applies the opposite change rather than the opposite value: from 4 and -1, moving
    // the input to 6 is +2, so the output ends at -3. At a limit the moved slider is held back
    // too: from 10 and 16 in parallel, 14 asks the output for 20, it stops at 18, and the input
    // settles at 12, also +2.
    const LinkCase cases[] = {
        { "linked: mirrored, measured from the gesture's start", true, {}, false, 0, 0, { { 2, 6, 3 } }, 3, -3 },
        { "linked: two drags", true, {}, false, 0, 0, { { 6 }, { 3 } }, 3, -3 },
        { "linked: the output drives the input", true, {}, true, 0, 0, { { 5 } }, -5, 5 },
        { "linked from an uneven pair", true, {}, false, 4, -1, { { 6 } }, 6, -3 },
        { "not linked, no keys: no coupling", false, {}, false, 0, 0, { { 6 } }, 6, 0 },
        { "not linked, Shift: mirrored", false, shift, false, 0, 0, { { 6, 3 } }, 3, -3 },
        { "not linked, Shift+Alt: parallel", false, shift | alt, false, 1, -2, { { 5 } }, 5, 2 },
        { "linked, Shift+Alt: parallel", true, shift | alt, true, 0, 0, { { -4 } }, -4, -4 },
        { "not linked, Shift+Ctrl: no coupling", false, shift | ctrl, false, 0, 0, { { 6 } }, 6, 0 },
        { "linked, Ctrl (fine adjustment): mirrored", true, ctrl, false, 0, 0, { { 1.5 } }, 1.5, -1.5 },
        { "linked, the output clamps: the input stops at the mirror", true, {}, false, 0, -15, { { 6 } }, 3, -18 },
        { "parallel clamp at the top", false, shift | alt, false, 10, 16, { { 14 } }, 12, 18 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        input.setValue (c.startIn, juce::dontSendNotification);
        output.setValue (c.startOut, juce::dontSendNotification);
        desktop.modifiers = c.keys;
        desktop.realtimeModifiers = c.keys;
        // A fresh linker per case, built after the silent start values, keeps references captured
        // in one case from reaching the next.
        SliderLinker linker (processor, &input, &output);
        linker.setLinked (c.linked);

        for (const auto& gesture : c.gestures)
            drag (c.moveOutput ? output : input, gesture);
        EXPECT_NEAR (input.getValue(), c.endIn, 1e-4);
        EXPECT_NEAR (output.getValue(), c.endOut, 1e-4);
    }
}

TEST_F (SliderLinkerTest, ArrowKeysOnOneSliderAreAGestureToo)
{
    input.setValue (0.0, juce::dontSendNotification);
    output.setValue (0.0, juce::dontSendNotification);
    SliderLinker linker (processor, &input, &output);
    linker.setLinked (true);

    // The handler is called directly, with the slider as the key's origin. The arrow's step size
    // is left open; only its direction and the exact mirror are checked.
    EXPECT_TRUE (linker.keyPressed (juce::KeyPress (juce::KeyPress::upKey), &input));
    EXPECT_GT (input.getValue(), 0.0);
    EXPECT_NEAR (output.getValue(), -input.getValue(), 1e-6);
    // A key that isn't handled must return false, so that it stays available to other listeners.
    EXPECT_FALSE (linker.keyPressed (juce::KeyPress ('a'), &input));
}

TEST_F (SliderLinkerTest, ReleasingShiftRecapturesAndStopsTheCoupling)
{
    input.setValue (0.0, juce::dontSendNotification);
    output.setValue (0.0, juce::dontSendNotification);
    SliderLinker linker (processor, &input, &output);
    linker.setLinked (false);

    desktop.realtimeModifiers = shift;
    // The gesture is held open by hand because the modifier has to change in the middle of it.
    const juce::Slider::ScopedDragNotification gesture (input);
    input.setValue (4.0, juce::sendNotificationSync);
    EXPECT_NEAR (output.getValue(), -4.0, 1e-4);
    desktop.realtimeModifiers = {};
    // Still the same drag, now without Shift: a mirrored step from 4 to 5 would have taken the
    // output to -5.
    input.setValue (5.0, juce::sendNotificationSync);
    EXPECT_NEAR (output.getValue(), -4.0, 1e-4);
    EXPECT_NEAR (linker.firstReference, 5.0f, 1e-4f) << "captured at the first change without Shift";
    EXPECT_NEAR (linker.secondReference, -4.0f, 1e-4f);
}

TEST_F (SliderLinkerTest, ValuesFromTheHostPresetsOrARestoredStateMoveOnlyTheirOwnSlider)
{
    input.setValue (0.0, juce::dontSendNotification);
    output.setValue (0.0, juce::dontSendNotification);
    SliderLinker linker (processor, &input, &output);
    linker.setLinked (true);

    // Listeners are notified just as in a drag, but no drag notification surrounds the change, so
    // the output has to stay put.
    input.setValue (6.0, juce::sendNotificationSync); // as an attachment sets it
    EXPECT_EQ (output.getValue(), 0.0);
    output.setValue (-2.0, juce::sendNotificationSync);
    EXPECT_EQ (input.getValue(), 6.0);

    // The next gesture starts from where the pair is now.
    drag (input, { 7.0 });
    EXPECT_NEAR (output.getValue(), -3.0, 1e-4);
}

TEST_F (SliderLinkerTest, LinkedPairRecalledFromAStateKeepsBothStoredValues)
{
    auto& state = processor.apvts;
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    auto inputAttachment = std::make_unique<Attachment> (state, Identifiers::input, input);
    auto outputAttachment = std::make_unique<Attachment> (state, Identifiers::output, output);
    SliderLinker linker (processor, &input, &output);
    linker.setLinked (true);
    ASSERT_EQ (input.getValue(), 0.0);
    ASSERT_EQ (output.getValue(), 0.0);

    // A state whose input and output are both +6 dB, as a preset or an A/B slot holds it.
    const auto setPlain = [&] (const juce::String& id, float v)
    {
        auto* p = state.getParameter (id);
        // The parameter takes a normalised value from 0 to 1, hence the conversion from the plain
        // one.
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    setPlain (Identifiers::input, 6.0f);
    setPlain (Identifiers::output, 6.0f);
    const auto stored = host.saveChunk();
    // Both values move away from the stored ones so that the restore has to change them. Equal
    // signs matter: mirroring during recall would push one of the pair towards -6.
    setPlain (Identifiers::input, 0.0f);
    setPlain (Identifiers::output, 0.0f);
    linker.setLinked (true);

    host.restoreChunk (stored);
    for (const auto& id : { Identifiers::input, Identifiers::output })
        EXPECT_NEAR (state.getRawParameterValue (id)->load(), 6.0f, 1e-4f) << id;
    EXPECT_NEAR (input.getValue(), 6.0, 1e-4);
    EXPECT_NEAR (output.getValue(), 6.0, 1e-4);

    // Host automation of one of them moves only that one.
    setPlain (Identifiers::output, 2.0f);
    EXPECT_NEAR (state.getRawParameterValue (Identifiers::input)->load(), 6.0f, 1e-4f);

    // The user's gesture then couples them, through the attachments into the parameters.
    drag (input, { 8.0 });
    EXPECT_NEAR (state.getRawParameterValue (Identifiers::output)->load(), 0.0f, 1e-2f);
    // Detaches the attachments while the linker still exists; at scope end the linker, declared
    // last, would go first.
    outputAttachment.reset();
    inputAttachment.reset();
}
} // namespace
