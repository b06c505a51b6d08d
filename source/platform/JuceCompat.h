#pragma once

// Names of newer JUCE releases used by this code base, mapped onto the JUCE version we build with.

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_MAJOR_VERSION < 8

namespace juce
{
/** Font description of newer JUCE releases: enough of it to build fonts by name, style and height. */
class FontOptions
{
public:
    FontOptions() = default;
    explicit FontOptions (float height) : fontHeight (height) {}
    FontOptions (float height, int styleFlags) : fontHeight (height), flags (styleFlags) {}
    FontOptions (const String& typefaceName, float height, int styleFlags)
        : name (typefaceName), fontHeight (height), flags (styleFlags) {}
    explicit FontOptions (Typeface::Ptr face) : typeface (std::move (face)) {}

    FontOptions withHeight (float height) const { auto o = *this; o.fontHeight = height; return o; }
    FontOptions withName (const String& n) const { auto o = *this; o.name = n; return o; }
    FontOptions withStyle (const String& s) const { auto o = *this; o.style = s; return o; }
    FontOptions withTypeface (Typeface::Ptr face) const { auto o = *this; o.typeface = std::move (face); return o; }
    FontOptions withHorizontalScale (float scale) const { auto o = *this; o.horizontalScale = scale; return o; }

    operator Font() const
    {
        Font f = typeface != nullptr ? Font (typeface) : (name.isNotEmpty() ? Font (name, fontHeight, flags)
                                                                             : Font (fontHeight, flags));
        f.setHeight (fontHeight);
        if (style.isNotEmpty())
            f.setTypefaceStyle (style);
        f.setHorizontalScale (horizontalScale);
        return f;
    }

private:
    String name, style;
    Typeface::Ptr typeface;
    float fontHeight = 15.0f;
    int flags = Font::plain;
    float horizontalScale = 1.0f;
};
} // namespace juce
#endif

namespace JuceCompat
{
/** MessageBoxOptions::makeOptionsOk of newer JUCE releases: one button, labelled "OK" unless buttonText is
    given. */
inline juce::MessageBoxOptions makeOptionsOk (juce::MessageBoxIconType iconType, const juce::String& title,
                                              const juce::String& message, const juce::String& buttonText = {},
                                              juce::Component* associatedComponent = nullptr)
{
#if JUCE_MAJOR_VERSION < 8
    return juce::MessageBoxOptions()
        .withIconType (iconType)
        .withTitle (title)
        .withMessage (message)
        .withButton (buttonText.isEmpty() ? TRANS ("OK") : buttonText)
        .withAssociatedComponent (associatedComponent);
#else
    return juce::MessageBoxOptions::makeOptionsOk (iconType, title, message, buttonText, associatedComponent);
#endif
}
} // namespace JuceCompat
