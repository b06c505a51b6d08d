#pragma once

// A processor in a host with its editor window, the desktop's answers fixed and the embedded face installed:
// the base of the tests of the whole editor.
//
//   class MyTest : public EditorTest::EditorFixture {};
//   TEST_F (MyTest, Something) { store (Identifiers::windowWidth, 1000.0); editor = std::make_unique<PluginEditor> (processor); }

#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "editor/PluginEditor.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/ScopedDesktopQueries.h"

#include <memory>

namespace EditorTest
{
class EditorFixture : public ::testing::Test
{
protected:
    ScopedDesktopQueries desktop;
    ScopedEmbeddedTypeface typeface;
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    std::unique_ptr<PluginEditor> editor;

    /** Writes a setting into the state's "EXTRA" entries, as the editor and a preset load do. */
    void store (const juce::String& id, juce::var value)
    {
        processor.setExtraValue (value, id, Identifiers::extraTag);
    }
};
} // namespace EditorTest
