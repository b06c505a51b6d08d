#pragma once

#include <juce_core/juce_core.h>

/** The folder shared by every user account for documents, where the preset library and the user guides live.

    Linux has no shared documents folder that users can write to, so the user's own documents folder is used.
    Tests point it at a temporary folder with setOverride, so that no test touches a real home folder.
*/
class DocumentsFolder
{
public:
    /** The common documents folder, or an empty file when it cannot be obtained. */
    static juce::File getCommonDocuments();

    static void setOverride (const juce::File& folder);
    static void clearOverride();

private:
    DocumentsFolder() = delete;
};
