// libFuzzer target for the text path of a restore alone, fast enough for millions of inputs per run: the
// blob decoder and XML parser, the numbers read from every attribute, and the cleaning of parameter values.
// Whatever is accepted must encode and decode again to the same tree, and every value a parameter would take
// must already be a finite number.

#include "FuzzProcessor.h"
#include "common/NumberParser.h"
#include "processor/PluginProcessor.h"
#include "processor/RestoredStateValues.h"
#include "common/StateBlob.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
struct FuzzEnvironment : FuzzProcessor
{
    // Only its parameter tree is used; under AAX it loads no Default preset.
    FuzzEnvironment()
        : FuzzProcessor (juce::AudioProcessor::wrapperType_AAX, "k307-fuzz-parse-documents"),
          parameters (dynamic_cast<PluginProcessor&> (*processor).getValueTreeState())
    {
    }

    juce::AudioProcessorValueTreeState& parameters;
};

FuzzEnvironment* environment = nullptr;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}

void readNumbers (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto text = element.getAttributeValue (i);
        if (const auto number = NumberParser::parse (text); number.has_value() && ! std::isfinite (*number))
            fail ("a parsed number is not finite");
        if (! std::isfinite (NumberParser::parseLeading (text)))
            fail ("a leading number is not finite");
        (void) NumberParser::toInt (text, 0);
    }
    for (auto* child : element.getChildIterator())
        readNumbers (*child);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Kept for the whole run and reachable from here, so the leak check at exit only reports real leaks.
    environment = new FuzzEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    const auto xml = StateBlob::decode (data, (int) size);
    if (xml == nullptr)
        return 0;

    readNumbers (*xml);

    // What is accepted is written back by the preset code and by every save: it must read back the same.
    juce::MemoryBlock encoded;
    StateBlob::encode (*xml, encoded);
    const auto again = StateBlob::decode (encoded.getData(), (int) encoded.getSize());
    if (again == nullptr)
        fail ("an accepted text does not decode after encoding");
    if (! juce::ValueTree::fromXml (*again).isEquivalentTo (juce::ValueTree::fromXml (*xml)))
        fail ("an accepted text decodes to another tree after encoding");

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return 0;

    RestoredStateValues::clean (tree, environment->parameters);
    for (const auto& child : tree)
    {
        if (environment->parameters.getParameter (child.getProperty ("id").toString()) == nullptr
            || ! child.hasProperty ("value"))
            continue;
        const auto& value = child.getProperty ("value");
        if (! value.isDouble() || ! std::isfinite ((double) value) || ! std::isfinite ((float) (double) value))
            fail ("a parameter would read a value that is no finite number");
    }
    return 0;
}
