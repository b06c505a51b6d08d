#include "processor/RestoredStateValues.h"

#include "common/NumberParser.h"

#include <limits>

namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
} // namespace

void RestoredStateValues::clean (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : state)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString());
        if (parameter == nullptr)
            continue;

        // The parameter tree reads the value as a float and limits it to the parameter's range itself; within
        // the float range the number stays as it was written, so a state saves back to the text it came with.
        constexpr auto floatLimit = (double) std::numeric_limits<float>::max();
        const auto parsed = NumberParser::fromVar (child.getProperty (valueProperty));
        const double value = parsed.has_value() ? juce::jlimit (-floatLimit, floatLimit, *parsed)
                                                : (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
        child.setProperty (valueProperty, value, nullptr);
    }
}
