/*
 * Turns the processor's band values into two response curves and paints them on a frequency and
 * decibel plot with clickable band boxes. On each timer tick, refresh() redesigns the peak
 * filters, samples their combined magnitude into one path per curve, moves the buttons and asks
 * for a repaint. paint() strokes the stored paths but reads the selected band and the box
 * positions straight from the processor. Filters, axis, sample rate and paths are shared between
 * these steps without a lock, so they belong to the message thread. The filters must be updated
 * before the curves, because that step also sets the axis and sample rate the curves depend on.
 */
#include "editor/StaticRCComponent.h"

#include "common/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr float log10Low = 1.0f;                // log10 (10)
const float log10High = std::log10 (20000.0f);  // log10 (20000)
constexpr int valuesPerBand = 13;
// Offsets inside one band's run of valuesPerBand entries; bandValue() adds them to the start of
// the band.
constexpr int activeIndex = 0, frequencyIndex = 1, qIndex = 2, gainIndex = 3, lowPassIndex = 10, highPassIndex = 11;

/** Gain factors below -100 dB are designed as -100 dB: a peak filter needs a gain above 0. */
constexpr float minimumGain = 1.0e-5f;
/** Designs and magnitude points stay this fraction of the sample rate below half of it. */
constexpr double nyquistMargin = 0.4999;

// The 100 is the width at which the text would wrap, not the result; getWidth() then gives the
// extent the laid-out text really takes.
float textWidthOf (const juce::String& text)
{
    juce::AttributedString attributed;
    attributed.append (text);
    juce::TextLayout layout;
    layout.createLayout (attributed, 100.0f);
    return layout.getWidth();
}
} // namespace

StaticRCComponent::StaticRCComponent (PluginProcessor& p) : processor (&p)
{
    for (auto& button : bandButtons)
        button.setClickingTogglesState (true);

    // The listener goes on every parameter of the processor, so the destructor has to walk the
    // same list to take it off again.
    for (auto* parameter : processor->getParameters())
        parameter->addListener (this);

    updateBandFilters();
    // The watcher is a member and so already exists here; this call covers the case where no
    // change of visibility is reported after construction.
    updateTimer();

    for (auto& button : bandButtons)
    {
        addAndMakeVisible (button);
        button.addListener (this);
        // The buttons are fully transparent but still receive clicks. What the user sees is
        // painted by paint() at the same bounds.
        button.setAlpha (0.0f);
    }
}

StaticRCComponent::~StaticRCComponent()
{
    // The processor can outlive this view, so a listener left registered would be called on a
    // destroyed object.
    stopTimer();
    for (auto* parameter : processor->getParameters())
        parameter->removeListener (this);
    for (auto& button : bandButtons)
        button.removeListener (this);
}

void StaticRCComponent::updateTimer()
{
    if (showingWatcher.isShowing())
    {
        // Starting a running timer again would restart its countdown, so repeated notifications
        // could delay the tick.
        if (! isTimerRunning())
            startTimer (refreshIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

//==============================================================================
float StaticRCComponent::bandValue (int band, int index) const
{
    // The bands lie one after another in a flat array: the frequency of band 2 is at 2 * 13 + 1 =
    // 27. The band must be 0 to 4, so the -1 from selectedBand() may not be passed in.
    return processor->params.DynamicBandValues[band * valuesPerBand + index].load();
}

// The stored selector counts from 1 while the arrays count from 0, so 3 gives 2. A value that is
// not exactly 1 to 5 gives -1, and paint() then highlights no band.
int StaticRCComponent::selectedBand() const
{
    const float selected = processor->params.bandSw.load();
    for (int k = 1; k <= numBands; ++k)
        if (selected == (float) k)
            return k - 1;
    return -1;
}

bool StaticRCComponent::designPeak (BandFilter& band, double rate, float frequency, float q, float gain)
{
    // Written as a negated comparison so that a NaN rate is refused as well as zero or a negative
    // one.
    if (! (rate > 0.0) || ! std::isfinite (frequency) || ! std::isfinite (q) || ! std::isfinite (gain))
        return false;

    // This check keeps the limits of the clamp below in order: a rate of 10 gives 4.999, which is
    // under the lower limit of 5.
    const auto nyquist = (float) (rate * nyquistMargin);
    if (! (nyquist > 5.0f))
        return false; // a sample rate too low for any band
    const auto f = juce::jlimit (5.0f, nyquist, frequency > 0.0f ? frequency : 5.0f);
    const auto designQ = juce::jmax (0.01f, q);
    const auto designGain = juce::jmax (minimumGain, gain);

    auto& coefficients = band.filter.coefficients;
    const auto values = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, f, designQ, designGain);
    if (coefficients == nullptr)
        coefficients = new juce::dsp::IIR::Coefficients<float> (values);
    else
        *coefficients = values;
    return true;
}

void StaticRCComponent::updateBandFilters()
{
    sampleRate = processor->getSampleRate();

    const auto stored = (float) (double) processor->getExtraValue (Identifiers::sourceGainRange, Identifiers::extraTag);
    // The finite test comes before the clamp because a NaN would pass through the clamp and spoil
    // every y position. A stored 6 gives grid lines at -6, -3, 0, 3 and 6.
    const auto r = juce::jlimit (1.0f, 12.0f, std::isfinite (stored) ? stored : 1.0f);
    axis = { -r, -r / 2.0f, 0.0f, r / 2.0f, r };

    for (int k = 0; k < numBands; ++k)
    {
        const bool active = bandValue (k, activeIndex) > 0.5f;
        const auto frequency = bandValue (k, frequencyIndex);
        const auto q = bandValue (k, qIndex);
        const auto gainDb = bandValue (k, gainIndex);
        // Decibels to a linear factor: 6 dB gives about 2, and -100 dB or less gives 0, which
        // designPeak() raises to its minimum gain.
        const auto staticGain = gainDb <= -100.0f ? 0.0f : std::pow (10.0f, gainDb / 20.0f);
        const auto running = (float) processor->dynamicBands[k].getDisplayValue();
        const auto dynamicGain = running <= -100.0f ? 0.0f : std::pow (10.0f, running / 20.0f);

        auto& s = staticBandFilters[(size_t) k];
        auto& d = dynamicBandFilters[(size_t) k];
        // The design call stands first so that it also runs for an inactive band, which keeps its
        // coefficients current while it is bypassed.
        s.bypassed = ! designPeak (s, sampleRate, frequency, q, staticGain) || ! active;
        d.bypassed = ! designPeak (d, sampleRate, frequency, q, dynamicGain) || ! active;
    }
}

// Logarithmic mapping with a margin of 20 pixels on each side: 10 Hz falls on 20 and 20 kHz on
// width - 20. At a width of 440, 100 Hz gives 1 / 3.301 * 400 + 20, about 141. The lower bound on
// the frequency keeps the logarithm finite.
float StaticRCComponent::xForFrequency (float frequency) const
{
    const auto f = juce::jmax (1.0e-6f, frequency);
    return (std::log10 (f) - log10Low) / (log10High - log10Low) * (float) (getWidth() - 40) + 20.0f;
}

// The lowest axis value lies at height - 6 and the highest at 16. At a height of 222, 0 dB falls
// midway, at 116. Results are not clamped, so a level beyond the axis lands outside the plot.
float StaticRCComponent::yForDecibels (float decibels) const
{
    const auto bottom = (float) (getHeight() - 6);
    return (decibels - axis[0]) * (16.0f - bottom) / (axis[4] - axis[0]) + bottom;
}

void StaticRCComponent::computeCurve (const std::array<BandFilter, numBands>& filters, juce::Path& curve)
{
    curve.clear();
    const int n = getWidth() - 40;
    if (n <= 0)
        return;

    const auto top = 16.0f;
    const auto bottom = (float) (getHeight() - 6);
    // Points above this limit are evaluated at the limit: at a 32 kHz rate, everything above about
    // 15997 Hz takes the magnitude found there.
    const double highestPoint = sampleRate * nyquistMargin;

    for (int i = 0; i < n; ++i)
    {
        // The inverse of xForFrequency() for x = 20 + i, so the curve lines up with the grid and
        // the boxes.
        const double f = std::pow (10.0, (double) log10Low + ((double) i / (double) n) * ((double) log10High - log10Low));
        // Bands act in series, so their magnitudes multiply: two bands of factor 2 give 4, about
        // 12 dB. With no band contributing, the factor stays 1 and the curve sits at 0 dB.
        double m = 1.0;
        if (sampleRate > 0.0)
            for (const auto& band : filters)
                if (! band.bypassed && band.filter.coefficients != nullptr)
                    m *= band.filter.coefficients->getMagnitudeForFrequency (juce::jmin (f, highestPoint), sampleRate);

        const auto d = m > 0.0 ? (float) juce::jmax (-100.0, 20.0 * std::log10 (m)) : -100.0f;
        const auto y = yForDecibels (d);
        if (i == 0)
            curve.startNewSubPath (20.0f, y);
        else
            curve.lineTo (20.0f + (float) i, juce::jlimit (top, bottom, y));
    }
}

void StaticRCComponent::computeCurves()
{
    computeCurve (staticBandFilters, staticCurve);
    computeCurve (dynamicBandFilters, dynamicCurve);
}

void StaticRCComponent::refresh()
{
    updateBandFilters();
    computeCurves();
    layoutBandButtons();
}

//==============================================================================
juce::Rectangle<int> StaticRCComponent::bandBoxFor (int band) const
{
    // At a size of 440 by 222 the box is 20 wide and 30 high with its top at 180; for a band at
    // 100 Hz its left edge is 141 - 10 = 131.
    const auto ch = (float) (getHeight() - 22);
    const int bw = (int) ((float) (getWidth() - 40) * 0.05f);
    const int bh = (int) (ch * 0.15f);
    const int by = (int) (ch * 0.9f);
    const int bx = (int) xForFrequency (bandValue (band, frequencyIndex)) - bw / 2;
    return { bx, by, bw, bh };
}

void StaticRCComponent::layoutBandButtons()
{
    for (int k = 0; k < numBands; ++k)
        bandButtons[(size_t) k].setBounds (bandBoxFor (k));
}

void StaticRCComponent::resized()
{
    // A path element takes three values, a marker and its x and y, and a curve has at most one
    // element per pixel column.
    const auto extra = 3 * juce::jmax (0, getWidth());
    staticCurve.preallocateSpace (extra);
    dynamicCurve.preallocateSpace (extra);
    layoutBandButtons();
    // While hidden, the curves keep their old width until the first tick after the view is shown
    // again.
    if (isShowing())
        computeCurves();
}

void StaticRCComponent::timerCallback()
{
    // Hidden (a parent or the window not on screen): nothing to draw, nothing to compute.
    if (! isShowing())
        return;
    parametersChanged.store (false);
    refresh();
    repaint();
}

void StaticRCComponent::parameterValueChanged (int, float)
{
    parametersChanged.store (true);
}

void StaticRCComponent::buttonClicked (juce::Button* button)
{
    // The selector counts from 1, so the third box sends 3. Clicks do nothing until the owner has
    // set bandSelector.
    for (int k = 0; k < numBands; ++k)
        if (button == &bandButtons[(size_t) k] && bandSelector != nullptr)
            bandSelector->setValue (k + 1, juce::sendNotification);
}

juce::String StaticRCComponent::frequencyLabel (int frequency)
{
    // Integer division drops the remainder, which suits the grid's whole thousands: 2000 becomes
    // "2kHz".
    return frequency > 999 ? juce::String (frequency / 1000) + "kHz" : juce::String (frequency) + "Hz";
}

juce::String StaticRCComponent::decibelLabel (float decibels)
{
    return (decibels > 0.0f ? "+" : "") + juce::String ((double) decibels, 1);
}

//==============================================================================
void StaticRCComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto bottom = (float) (h - 6);

    g.fillAll (juce::Colour (0xff000000));
    g.setColour (juce::Colour (0xfff5f5f5));
    for (int f : gridFrequencies)
        g.fillRect ((int) xForFrequency ((float) f), 16, 1, h - 22);
    for (float d : axis)
        g.fillRect (20, (int) yForDecibels (d), w - 40, 1);

    const int selected = selectedBand();
    if (selected >= 0)
    {
        const auto hp = xForFrequency (bandValue (selected, highPassIndex));
        const auto lp = xForFrequency (bandValue (selected, lowPassIndex));
        g.setColour (juce::Colour (0xffd3d3d3));
        g.drawLine (hp, 16.0f, hp, bottom, 1.0f);
        g.drawLine (lp, 16.0f, lp, bottom, 1.0f);

        // If the low-pass lies left of the high-pass, the width becomes 0 and only the two lines
        // remain. The inner maximum keeps the clamp limits in order when the view is narrower than
        // 40 pixels.
        const juce::Rectangle<int> area ((int) hp, 16, juce::jlimit (0, juce::jmax (0, w - 40), (int) lp - (int) hp), h - 22);
        g.setColour (bandColours[(size_t) selected].withAlpha (selected == 0 ? 0.3f : 0.4f));
        g.fillRect (area);
        g.setColour (juce::Colour (0xffffffff));
        g.setFont (juce::Font (0.1f * (float) (h - 22), juce::Font::plain));
        g.drawFittedText ("SC AREA", area, juce::Justification::centredTop, 3);
    }

    g.setColour (juce::Colour (0xffff0000));
    g.strokePath (dynamicCurve, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setFont (juce::Font (10.0f, juce::Font::plain));
    g.setColour (juce::Colour (0xffd3d3d3));
    for (int f : gridFrequencies)
    {
        const auto text = frequencyLabel (f);
        const int labelWidth = (int) textWidthOf (text);
        g.drawFittedText (text, { (int) xForFrequency ((float) f) - labelWidth / 2, 1, labelWidth, 10 },
                          juce::Justification::centred, 1);
    }
    for (float d : axis)
    {
        const auto text = decibelLabel (d);
        const auto labelWidth = textWidthOf (text);
        // The exact comparison holds because the middle axis entry is set to a literal zero, not
        // calculated.
        g.setColour (juce::Colour (d == 0.0f ? 0xff00ac01 : 0xffd3d3d3));
        g.drawFittedText (text, { (int) ((float) w - labelWidth), (int) yForDecibels (d) - 5, (int) labelWidth, 10 },
                          juce::Justification::centredLeft, 1);
    }

    g.setColour (juce::Colour (0xffffffff));
    g.strokePath (staticCurve, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Both paths are empty at widths of 40 or less, and then there are no end points to join.
    if (! dynamicCurve.isEmpty() && ! staticCurve.isEmpty())
    {
        juce::Path shading (dynamicCurve);
        shading.lineTo (staticCurve.getCurrentPosition());
        shading.addPath (staticCurve);
        shading.lineTo (dynamicCurve.getPointAlongPath (0.0f));
        if (! shading.isEmpty())
        {
            g.setColour (juce::Colour (0x80ff0000));
            g.fillPath (shading);
        }
    }

    const auto ch = (float) (h - 22);
    g.setFont (juce::Font (ch * 0.13f, juce::Font::plain));
    // The first pass draws all boxes faintly over black, so the curves do not show through. The
    // second redraws just the selected one, more opaque and above any neighbour that overlaps it.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < numBands; ++k)
        {
            if (pass == 1 && k != selected)
                continue;
            const auto box = bandBoxFor (k);
            const auto corner = (float) box.getHeight() * 0.3f;
            // The type matters: withAlpha() reads a uint8 as 0 to 255, so 0x66 is 40 percent,
            // whereas a float is taken as 0 to 1.
            const juce::uint8 alpha = pass == 0 ? 0x66 : 0xe6;
            if (pass == 0)
            {
                g.setColour (juce::Colour (0xff000000));
                g.fillRoundedRectangle (box.toFloat(), corner);
            }
            g.setColour (bandColours[(size_t) k].withAlpha (alpha));
            g.fillRoundedRectangle (box.toFloat(), corner);
            g.setColour (juce::Colours::white.withAlpha (alpha));
            g.drawFittedText (juce::String (k + 1), box, juce::Justification::centred, 1);
        }

    g.setColour (juce::Colour (0xffffa500));
    g.drawRoundedRectangle (20.0f, 12.0f, (float) (w - 40), (float) (h - 14), 4.0f, 1.0f);
}
