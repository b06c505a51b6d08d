#pragma once

// A processor in a host over a temporary preset library and settings folder, with the desktop's answers fixed
// and the embedded face installed: the base of the tests of the preset panel. The panel itself is made by
// each test (`manager`); it is closed before the processor goes.

#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "platform/HostLayer.h"
#include "editor/browser/MPresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/PendingMessages.h"
#include "support/ScopedConfigurationFolder.h"
#include "support/StateBlobFixtures.h"
#include "support/TemporaryDocumentsFolder.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/ScopedDesktopQueries.h"

#include <memory>

namespace EditorTest
{
class PresetPanelFixture : public ::testing::Test
{
protected:
    ScopedDesktopQueries desktop;
    ScopedEmbeddedTypeface typeface;
    TemporaryDocumentsFolder documents;
    ScopedConfigurationFolder configuration { documents.getFolder().getChildFile ("config") };
    juce::File root = documents.getPresetRoot();
    std::unique_ptr<HostLayer> host = std::make_unique<HostLayer> (juce::AudioProcessor::wrapperType_VST3);
    PluginProcessor* processor = &dynamic_cast<PluginProcessor&> (host->getProcessor());
    std::unique_ptr<MPresetManager> manager;

    void TearDown() override
    {
        manager.reset();
        dispatchPendingMessages();
    }

    float value (const juce::String& id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    void set (const juce::String& id, float plain)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    /** A preset file holding the live state with Input at the given value; the live Input is put back. */
    juce::File makePreset (const juce::String& relative, float input)
    {
        const float before = value (Identifiers::input);
        set (Identifiers::input, input);
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        set (Identifiers::input, before);
        auto file = root.getChildFile (relative);
        EXPECT_TRUE (StateBlobFixtures::writeBytes (file, blob));
        return file;
    }
};
} // namespace EditorTest
