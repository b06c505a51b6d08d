// The window manager's size hints of a window: worked out from the content's constrainer and published on the
// window's X window through JUCE's own connection to the display, so that they follow JUCE's own hints (which
// carry only the position and size) on that connection.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/WindowSizeHints.h"

#include <cmath>

namespace
{
/** The ratio as a fraction of small whole numbers (784 / 630 is 56 / 45); within 1 / 10000 past 10000. */
std::pair<int, int> asFraction (double ratio)
{
    // Trying denominators upwards makes the first match the fraction in lowest terms: for 784 /
    // 630 = 1.2444..., 1 to 44 miss and 45 gives 56 / 45. The tolerance is relative to the ratio,
    // so it absorbs rounding in the double at any magnitude.
    for (int denominator = 1; denominator <= 10000; ++denominator)
    {
        const auto numerator = std::round (ratio * denominator);
        if (std::abs (numerator / denominator - ratio) <= 1.0e-9 * ratio)
            return { (int) numerator, denominator };
    }
    // A ratio below 0.00005 gets the numerator 0 here, which publish treats as no aspect ratio.
    return { (int) std::round (ratio * 10000.0), 10000 };
}
} // namespace

WindowSizeHints WindowSizeHints::forContent (const juce::ComponentBoundsConstrainer& constrainer, int barWidth,
                                             int barHeight)
{
    WindowSizeHints hints;
    // The base size is clamped first because all four limits add it: bars of 10 x 40 around
    // content of at least 392 x 281 give a minimum of 402 x 321.
    hints.baseWidth = juce::jmax (0, barWidth);
    hints.baseHeight = juce::jmax (0, barHeight);
    hints.minWidth = constrainer.getMinimumWidth() + hints.baseWidth;
    hints.minHeight = constrainer.getMinimumHeight() + hints.baseHeight;
    // The maximum never falls below the minimum, even when the constrainer's own limits contradict
    // each other.
    hints.maxWidth = juce::jmax (hints.minWidth, constrainer.getMaximumWidth() + hints.baseWidth);
    hints.maxHeight = juce::jmax (hints.minHeight, constrainer.getMaximumHeight() + hints.baseHeight);

    const auto ratio = constrainer.getFixedAspectRatio();
    // Otherwise both aspect fields keep their 0, and publish leaves the aspect hint out.
    if (ratio > 0.0 && std::isfinite (ratio))
        std::tie (hints.aspectWidth, hints.aspectHeight) = asFraction (ratio);
    return hints;
}

bool WindowSizeHints::operator== (const WindowSizeHints& o) const noexcept
{
    return minWidth == o.minWidth && minHeight == o.minHeight && maxWidth == o.maxWidth && maxHeight == o.maxHeight
           && baseWidth == o.baseWidth && baseHeight == o.baseHeight && aspectWidth == o.aspectWidth
           && aspectHeight == o.aspectHeight;
}

bool WindowSizeHints::publish (juce::Component& window) const
{
   #if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    const auto windowHandle = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    const auto scale = peer->getPlatformScaleFactor();
    // Limits go from logical to physical pixels and stay at least 1; at scale 1.5, 393 becomes
    // 590. The base size skips this helper because it may be 0.
    const auto physical = [scale] (int logical) { return juce::jmax (1, juce::roundToInt (logical * scale)); };
    const auto bounds = peer->getBounds().toDouble() * scale;

    // Held until the function returns, so the calls on the shared display connection stay
    // together.
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* sizeHints = x11->xAllocSizeHints();
    if (sizeHints == nullptr)
        return false;

    // Setting the hints replaces the whole property, so position and size must be included or they
    // would be lost.
    sizeHints->flags = USPosition | USSize | PMinSize | PMaxSize | PBaseSize;
    sizeHints->x = juce::roundToInt (bounds.getX());
    sizeHints->y = juce::roundToInt (bounds.getY());
    sizeHints->width = juce::roundToInt (bounds.getWidth());
    sizeHints->height = juce::roundToInt (bounds.getHeight());
    sizeHints->min_width = physical (minWidth);
    sizeHints->min_height = physical (minHeight);
    sizeHints->max_width = physical (maxWidth);
    sizeHints->max_height = physical (maxHeight);
    sizeHints->base_width = juce::roundToInt (baseWidth * scale);
    sizeHints->base_height = juce::roundToInt (baseHeight * scale);
    if (aspectWidth > 0 && aspectHeight > 0)
    {
        sizeHints->flags |= PAspect;
        // Equal minimum and maximum pin one ratio; being a ratio, it needs no scaling.
        sizeHints->min_aspect.x = sizeHints->max_aspect.x = aspectWidth;
        sizeHints->min_aspect.y = sizeHints->max_aspect.y = aspectHeight;
    }
    x11->xSetWMNormalHints (system->getDisplay(), windowHandle, sizeHints);
    x11->xFree (sizeHints);
    // Sends the buffered request now instead of with some later X call.
    x11->xFlush (system->getDisplay());
    return true;
   #else
    juce::ignoreUnused (window);
    return false;
   #endif
}
