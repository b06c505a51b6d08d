/*
 * Remembers the documents folder in force before overriding it, so nested objects destroyed in
 * reverse order each put back what they found.
 */
#include "support/TemporaryDocumentsFolder.h"

#include "platform/DocumentsFolder.h"
#include "presets/PresetFolder.h"

#include <unistd.h>

TemporaryDocumentsFolder::TemporaryDocumentsFolder()
    : previous (DocumentsFolder::getCommonDocuments()),
      folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("k307-documents-" + juce::String (getpid()), "", false))
{
    folder.createDirectory();
    DocumentsFolder::setOverride (folder);
}

TemporaryDocumentsFolder::~TemporaryDocumentsFolder()
{
    // The override moves back first, so that it does not name a deleted folder.
    DocumentsFolder::setOverride (previous);
    folder.deleteRecursively();
}

juce::File TemporaryDocumentsFolder::getPresetRoot() const
{
    return PresetFolder::rootFolderFor (folder);
}
