/*
 * Creates one instance as VST3 and checks the name it reports.
 */
#include <gtest/gtest.h>

#include "platform/HostLayer.h"

TEST (ProcessorSmoke, CreatesUnderVst3)
{
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (host.getProcessor().getName(), "K307 Quiltane Tape");
}
