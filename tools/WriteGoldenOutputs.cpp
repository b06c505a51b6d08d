// Writes the recorded outputs that the golden-output test (tests/processor/GoldenOutputTest.cpp) compares the
// processor against: one file per case of golden::cases() (tests/support/GoldenOutput.cpp), rendered exactly as
// the test renders it.
//
// Regenerate them only after a deliberate, explained change of the sound, with one command from the worktree:
//
//   cmake --build build --target update-golden-outputs
//
// which builds this tool and runs it on tests/processor/golden. By hand: k307_write_golden_outputs <folder>.
// Files of cases no longer in the table are removed.
//
// The recordings hold the exact engine's sound. The approximations made for speed that the golden test names
// in its second tier (each landed as a commit of its own) are taken back in a scratch checkout before the
// recordings are written there, and the checkout must reproduce every recording the change of sound does not
// reach bit for bit; written with the approximations in, the recordings would carry their differences and the
// second tier would no longer measure them.

#include <juce_events/juce_events.h>

#include "platform/DocumentsFolder.h"
#include "support/GoldenOutput.h"

#include <cstdio>
#include <exception>
#include <set>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: k307_write_golden_outputs <folder>\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The processor reads its default preset from the documents folder: give it an empty one of its own.
    auto documents = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("k307-golden-documents", "", false);
    documents.createDirectory();
    DocumentsFolder::setOverride (documents);

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    int result = 0;
    std::set<juce::String> written;
    juce::int64 totalBytes = 0;
    try
    {
        for (const auto& testCase : golden::cases())
        {
            const auto file = folder.getChildFile (testCase.fileName());
            if (! golden::writeOutput (file, golden::renderCase (testCase)))
            {
                std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                result = 1;
                break;
            }
            written.insert (file.getFileName());
            totalBytes += file.getSize();
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\n", e.what());
        result = 1;
    }

    if (result == 0)
    {
        for (const auto& stale : folder.findChildFiles (juce::File::findFiles, false, "*.golden"))
            if (written.count (stale.getFileName()) == 0)
                stale.deleteFile();
        std::printf ("%d recordings, %.2f MB, in %s\n", (int) written.size(), (double) totalBytes / 1.0e6,
                     folder.getFullPathName().toRawUTF8());
    }

    DocumentsFolder::clearOverride();
    documents.deleteRecursively();
    return result;
}
