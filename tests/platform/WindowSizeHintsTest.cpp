/*
 * Checks how window size hints follow from the content's constrainer and the size of the bars
 * around it. The bars are added to all four limits and become the base size, and the aspect ratio
 * turns into a fraction of whole numbers.
 */
#include <gtest/gtest.h>

#include "platform/WindowSizeHints.h"

namespace
{
WindowSizeHints hintsFor (int minW, int minH, int maxW, int maxH, double aspect, int barW, int barH)
{
    juce::ComponentBoundsConstrainer c;
    c.setSizeLimits (minW, minH, maxW, maxH);
    c.setFixedAspectRatio (aspect);
    return WindowSizeHints::forContent (c, barW, barH);
}

TEST (WindowSizeHints, AreTheContentsLimitsPlusTheBarsWithTheBarsAsBaseAndTheAspectAsAFraction)
{
    struct Case
    {
        const char* what;
        int minW, minH, maxW, maxH;
        double aspect;
        int barW, barH;
        WindowSizeHints expected;
    };
    // The first row worked through: 784 + 8 = 792 and 630 + 64 = 694 for the minimum, 1728 + 8 =
    // 1736 and 1080 + 64 = 1144 for the maximum, and 784/630 divided by 14 on both sides gives
    // 56/45.
    const Case cases[] = {
        // the editor at 784 x 630 on a 1920 x 1200 display, under a title bar and the input-muted notice
        { "FX panel open", 784, 630, 1728, 1080, 784.0 / 630.0, 8, 64, { 792, 694, 1736, 1144, 8, 64, 56, 45 } },
        { "both panels open", 784, 787, 1728, 1080, 784.0 / 787.0, 8, 34, { 792, 821, 1736, 1114, 8, 34, 784, 787 } },
        { "both collapsed", 784, 300, 1728, 1080, 784.0 / 300.0, 8, 34, { 792, 334, 1736, 1114, 8, 34, 196, 75 } },
        // a display smaller than the editor: its smallest size is 90 % of the display
        { "small display", 720, 540, 720, 540, 784.0 / 630.0, 8, 34, { 728, 574, 728, 574, 8, 34, 56, 45 } },
        { "no aspect ratio", 100, 50, 400, 300, 0.0, 0, 0, { 100, 50, 400, 300, 0, 0, 0, 0 } },
        { "bars cannot be negative", 100, 50, 400, 300, 2.0, -5, -7, { 100, 50, 400, 300, 0, 0, 2, 1 } },
    };
    for (const auto& c : cases)
    {
        const auto hints = hintsFor (c.minW, c.minH, c.maxW, c.maxH, c.aspect, c.barW, c.barH);
        EXPECT_EQ (hints, c.expected) << c.what << ": " << hints.minWidth << "x" << hints.minHeight << " .. "
                                      << hints.maxWidth << "x" << hints.maxHeight << " base " << hints.baseWidth
                                      << "x" << hints.baseHeight << " aspect " << hints.aspectWidth << "/"
                                      << hints.aspectHeight;
    }
}

TEST (WindowSizeHints, AnAspectWithoutASmallFractionIsCloseToIt)
{
    const auto hints = hintsFor (10, 10, 100, 100, juce::MathConstants<double>::pi, 0, 0);
    // The tolerance below rules out 22/7, which is off by about 0.0013, while 355/113 would pass.
    EXPECT_GT (hints.aspectHeight, 0);
    EXPECT_NEAR ((double) hints.aspectWidth / hints.aspectHeight, juce::MathConstants<double>::pi, 1.0e-4);
}

TEST (WindowSizeHints, AWindowWithoutANativeWindowPublishesNothing)
{
    // The component is never put on the desktop, so it has no peer whose window could take the
    // hints.
    juce::Component offScreen;
    EXPECT_FALSE (WindowSizeHints {}.publish (offScreen));
}
} // namespace
