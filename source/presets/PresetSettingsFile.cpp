/*
 * Keeps a set of named text values in memory and mirrors it to one XML file. The constructor reads
 * the file once; after that each change marks the set as unsaved, and a delayed, immediate or
 * final write in the destructor puts the whole set back. A file that exists but cannot be read or
 * parsed is renamed out of the way first, and if that fails the object refuses to save. Saving and
 * the unsaved mark's tests share the property set's lock.
 */
#include "presets/PresetSettingsFile.h"

#include "common/XmlTextParser.h"
#include "presets/ChildFile.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetFileOperations.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

/** Something of that name is there (a dangling link or a pipe too). */
bool entryExists (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.exists();
#else
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
#endif
}

/** The value as an element when it is an XML document itself (as JUCE's PropertiesFile stores it). */
std::unique_ptr<juce::XmlElement> asElement (const juce::String& value)
{
    // A value such as "<3" passes this test but does not parse, so it is stored as plain text.
    if (! value.trimStart().startsWithChar ('<'))
        return {};
    return XmlTextParser::parse (value.toRawUTF8(), value.getNumBytesAsUTF8(), {});
}
} // namespace

PresetSettingsFile::PresetSettingsFile (const juce::File& fileToUse, const juce::PropertiesFile::Options& optionsToUse)
    : juce::PropertySet (optionsToUse.ignoreCaseOfKeyNames), file (fileToUse), options (optionsToUse)
{
    load();
}

PresetSettingsFile::~PresetSettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

void PresetSettingsFile::load()
{
    // With no file yet, loading is no failure: the set starts empty and a later save may create
    // the file.
    if (file == juce::File() || ! entryExists (file))
        return;

    juce::MemoryBlock data;
    juce::StringPairArray read (options.ignoreCaseOfKeyNames);
    // (A read takes at most PresetFileIO::maximumFileSize bytes, the same limit.)
    if (PresetFileIO::readFile (file, data) && parse (data.getData(), data.getSize(), read))
    {
        const juce::ScopedLock sl (getLock());
        // Filling the array directly bypasses propertyChanged(), so loading does not mark the set
        // as unsaved.
        getAllProperties().addArray (read);
        return;
    }

    loadedOk = false;
    keepAside();
}

void PresetSettingsFile::keepAside()
{
    const auto folder = file.getParentDirectory();
    // For "a.xml" this tries "a.xml.unreadable", then "a.xml.unreadable.2", up to ".99". Only a
    // taken name leads to the next number; any other failure ends the search.
    for (int n = 1; n < 100; ++n)
    {
        const auto suffix = n == 1 ? juce::String (".unreadable") : ".unreadable." + juce::String (n);
        const auto aside = ChildFile::of (folder, file.getFileName() + suffix);
        if (aside == juce::File())
            break;

        const auto result = PresetFileOperations::moveNoReplace (file, aside,
                                                                 PresetFileOperations::AcrossVolumes::refuse);
        if (result == PresetFileOperations::Result::done)
        {
            keptAside = aside;
            return;
        }
        if (result != PresetFileOperations::Result::targetExists)
            break;
    }
    // It stays where it is, and nothing is written over it.
    writable = false;
}

bool PresetSettingsFile::parse (const void* data, size_t numBytes, juce::StringPairArray& properties)
{
    if (data == nullptr || numBytes == 0 || numBytes > maximumFileSize)
        return false;

    const auto root = XmlTextParser::parse (static_cast<const char*> (data), numBytes, {});
    if (root == nullptr || ! root->hasTagName (fileTag))
        return false;

    for (auto* element : root->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;
        // A child element wins over the value attribute and becomes one line of text, which
        // toText() turns back into an element.
        if (auto* child = element->getFirstChildElement())
            properties.set (name, child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        else
            properties.set (name, element->getStringAttribute (valueAttribute));
    }
    return true;
}

juce::String PresetSettingsFile::toText (const juce::StringPairArray& properties)
{
    juce::XmlElement document (fileTag);
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, properties.getAllKeys()[i]);
        const auto& value = properties.getAllValues()[i];
        // release() hands the parsed element to the document, which then deletes it.
        if (auto child = asElement (value))
            element->addChildElement (child.release());
        else
            element->setAttribute (valueAttribute, value);
    }
    return document.toString();
}

bool PresetSettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    stopTimer();

    // The folder is created last, so a set that may not be saved leaves no folder behind.
    if (options.doNotSave || ! writable || file == juce::File() || file.isDirectory()
        || ! file.getParentDirectory().createDirectory())
        return false;

    const auto text = toText (getAllProperties());
    if (! PresetFileIO::writeFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;
    // Cleared only after a successful write, so a failed one is tried again by the next
    // saveIfNeeded().
    needsWriting = false;
    return true;
}

bool PresetSettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsWriting || save();
}

bool PresetSettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return needsWriting;
}

void PresetSettingsFile::propertyChanged()
{
    needsWriting = true;
    // Each change restarts the countdown: with 500 ms, a burst of changes is written once, 500 ms
    // after the last. A negative delay leaves writing to an explicit save or the destructor.
    if (options.millisecondsBeforeSaving > 0)
        startTimer (options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void PresetSettingsFile::timerCallback()
{
    saveIfNeeded();
}
