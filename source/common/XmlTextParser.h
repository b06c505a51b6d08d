#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads XML text from outside (saved states, preset files) with expat, a parser built for untrusted input,
    and builds the juce::XmlElement from what it reads; JUCE's own parser never sees such text.

    The text is UTF-8 whatever its declaration says. It must be one complete, well-formed document: a text
    that ends inside the root, invalid UTF-8 or an unknown entity gives no element. Only elements and their
    attributes are kept; text between elements, comments and CDATA sections are left out. Refused as well: a
    document type (entities declared there expand without bound), a processing instruction once the root has
    begun (a state holds none), nesting deeper than the limit, and more elements or attributes than the limits
    allow, so that the work done for any text stays bounded.

    JUCE writes characters that XML forbids even as references (control characters in a text) as "&#N;";
    those references are read as the characters they name, so such texts restore as they were saved.
*/
class XmlTextParser
{
public:
    /** A state has a root, one element per parameter or setting, and two attributes each. Every element and
        attribute name is pooled by JUCE (a sorted array: each new name moves the ones after it) and
        XmlElement looks for an existing attribute before it adds one, so both costs grow with the square of
        the count; the limits keep them small. */
    struct Limits
    {
        int maximumDepth = 64;                 ///< the root counts as depth 1
        int maximumNodes = 4096;               ///< elements and attributes together
        int maximumAttributesPerElement = 256;
    };

    /** The document's root element, or null when the text is refused. */
    static std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes, const Limits& limits);

private:
    XmlTextParser() = delete;
};
