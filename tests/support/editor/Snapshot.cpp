/*
 * Compares rendered pixels with a reference picture and leaves PNGs behind for inspection.
 * matchesGolden loads its reference from the source tree and hands over to imagesMatch, which
 * takes the counts and diff picture from compareImages and applies the pixel allowance. On failure
 * describeMismatch saves the pictures and words the message. Golden files are found by name alone,
 * while snapshots also carry the running test's name and sit beside the executable.
 */
#include "support/editor/Snapshot.h"

#include <cstdlib>

#ifndef K307_TESTS_SOURCE_DIR
 #error "K307_TESTS_SOURCE_DIR must name the tests folder"
#endif

namespace EditorTest
{
namespace
{
juce::String currentTestPrefix()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // GoogleTest has no current test outside a test's run, for example during suite-wide set-up.
    if (info == nullptr)
        return "NoTest";
    return juce::String (info->test_suite_name()) + "." + juce::String (info->name());
}

juce::String fileSafe (const juce::String& name)
{
    // Dropping slashes keeps a name from reaching into a subfolder: "Sizes/0.Draws" becomes
    // "Sizes0.Draws". Names that differ only in dropped characters share one file.
    return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so without the delete a new PNG would land
    // behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

juce::File goldenFile (const juce::String& name)
{
    return juce::File (K307_TESTS_SOURCE_DIR).getChildFile ("editor/golden").getChildFile (fileSafe (name) + ".png");
}

::testing::AssertionResult describeMismatch (const ImageDifference& d, const juce::Image& actual,
                                             const juce::Image& expected, const juce::String& name)
{
    const auto actualFile = saveSnapshot (actual, name);
    saveSnapshot (expected, name + "-expected");
    // After a size mismatch compareImages returns before creating a diff, so there is none to
    // save.
    if (d.diff.isValid())
        saveSnapshot (d.diff, name + "-diff");

    auto result = ::testing::AssertionFailure();
    if (! d.sameSize)
        result << "size " << actual.getWidth() << "x" << actual.getHeight() << ", expected " << expected.getWidth()
               << "x" << expected.getHeight();
    else
        result << d.differingPixels << " pixels differ (largest channel difference " << d.maxChannelDifference
               << ")";
    result << "; see " << actualFile.getFullPathName().toStdString() << " and the -expected/-diff images";
    return result;
}
} // namespace

juce::Image snapshot (juce::Component& component)
{
    if (component.getWidth() <= 0 || component.getHeight() <= 0)
        return {};
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    // An opaque component is rendered to an RGB image; converting gives callers one format.
    return image.convertedToFormat (juce::Image::ARGB);
}

juce::Image composite (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    if (draw)
        draw (g);
    return image;
}

ImageDifference compareImages (const juce::Image& actual, const juce::Image& expected, int tolerance)
{
    ImageDifference d;
    // Two invalid images don't count as equal, so the empty result for a zero-sized component
    // fails a check instead of passing it.
    d.sameSize = actual.isValid() && expected.isValid() && actual.getBounds() == expected.getBounds();
    if (! d.sameSize)
        return d;

    const auto a = actual.convertedToFormat (juce::Image::ARGB);
    const auto e = expected.convertedToFormat (juce::Image::ARGB);
    d.diff = juce::Image (juce::Image::ARGB, a.getWidth(), a.getHeight(), true, juce::SoftwareImageType());

    const juce::Image::BitmapData ad (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData ed (e, juce::Image::BitmapData::readOnly);
    // Writes through dd land in d.diff's own pixels, so nothing needs copying back.
    juce::Image::BitmapData dd (d.diff, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // PixelARGB holds premultiplied channels, so colour differences under low alpha weigh
            // little and fully transparent pixels compare equal.
            const auto* pa = reinterpret_cast<const juce::PixelARGB*> (ad.getPixelPointer (x, y));
            const auto* pe = reinterpret_cast<const juce::PixelARGB*> (ed.getPixelPointer (x, y));
            const int diffs[] = { std::abs ((int) pa->getAlpha() - (int) pe->getAlpha()),
                                  std::abs ((int) pa->getRed() - (int) pe->getRed()),
                                  std::abs ((int) pa->getGreen() - (int) pe->getGreen()),
                                  std::abs ((int) pa->getBlue() - (int) pe->getBlue()) };
            // A pixel is judged by its worst channel and counted once: with tolerance 2,
            // differences of 0, 3, 1, 0 give 3 and one differing pixel.
            int worst = 0;
            for (auto v : diffs)
                worst = std::max (worst, v);
            // Taken before the tolerance test, so the maximum can be above zero while no pixel
            // counts as differing.
            d.maxChannelDifference = std::max (d.maxChannelDifference, worst);

            juce::Colour shown;
            if (worst > tolerance)
            {
                ++d.differingPixels;
                shown = juce::Colours::red;
            }
            else
            {
                const auto c = ed.getPixelColour (x, y);
                // Brightness is scaled to at most 40 % grey, so the red pixels stand out even over
                // a white area.
                shown = juce::Colours::black.interpolatedWith (juce::Colours::white, c.getPerceivedBrightness() * 0.4f);
            }
            dd.setPixelColour (x, y, shown);
        }
    }
    return d;
}

::testing::AssertionResult imagesMatch (const juce::Image& actual, const juce::Image& expected,
                                        const juce::String& name, int tolerance, int allowedPixels)
{
    const auto d = compareImages (actual, expected, tolerance);
    // The two limits are separate: tolerance bounds a channel's difference within a pixel,
    // allowedPixels the number of pixels that exceed it.
    if (d.sameSize && d.differingPixels <= allowedPixels)
    {
        saveSnapshot (actual, name);
        return ::testing::AssertionSuccess();
    }
    return describeMismatch (d, actual, expected, name);
}

::testing::AssertionResult matchesGolden (const juce::Image& actual, const juce::String& name, int tolerance,
                                          int allowedPixels)
{
    const auto file = goldenFile (name);
    // Only the exact value "1" switches to writing. In that mode the golden file is overwritten
    // and the check passes without comparing, so the new picture has to be judged by eye.
    if (const auto* update = std::getenv ("K307_UPDATE_GOLDENS"); update != nullptr && juce::String (update) == "1")
    {
        if (! writePng (actual, file))
            return ::testing::AssertionFailure() << "cannot write " << file.getFullPathName().toStdString();
        saveSnapshot (actual, name);
        return ::testing::AssertionSuccess();
    }

    const auto expected = juce::ImageFileFormat::loadFrom (file);
    if (! expected.isValid())
    {
        // Saved even without a reference, so the picture can be looked at before it is accepted as
        // golden.
        saveSnapshot (actual, name);
        return ::testing::AssertionFailure() << "no golden image " << file.getFullPathName().toStdString()
                                             << " (run with K307_UPDATE_GOLDENS=1 to write it)";
    }
    return imagesMatch (actual, expected, name, tolerance, allowedPixels);
}

juce::File snapshotFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory()
        .getChildFile ("snapshots");
}

juce::File saveSnapshot (const juce::Image& image, const juce::String& name)
{
    // A second save under the same name within one test replaces the first, so checks in a test
    // need distinct names.
    const auto file = snapshotFolder().getChildFile (fileSafe (currentTestPrefix() + "-" + name) + ".png");
    if (image.isValid())
        writePng (image, file);
    // The path is returned even for an invalid image, for which no file is written.
    return file;
}

juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}
} // namespace EditorTest
