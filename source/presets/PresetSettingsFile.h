#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The preset manager's settings file (the favourites), in the XML form of JUCE's PropertiesFile: a
    "PROPERTIES" root with one "VALUE" element per key ("name", and the value in "val", or as a child element
    when the value is XML itself). Files written by JUCE's PropertiesFile read here, and what is written here
    reads there.

    The file is outside text: anyone can put anything there, and JUCE's own XML parser does not return from
    some damaged texts. It is read with the project's hardened parser (XmlTextParser), at most maximumFileSize
    bytes, regular files only. A file that cannot be read is kept aside, renamed to "<name>.unreadable" (or
    "<name>.unreadable.2", ...), so that nothing overwrites it with an empty list; the settings start empty.
    When it cannot even be renamed, the settings live in memory only and the file is never written.

    Changes are written maximumDelay milliseconds after the last one (the options' millisecondsBeforeSaving,
    as JUCE does) and when the object goes, each write complete before it replaces the old file. Message thread
    for the delayed writes; reading needs none.
*/
class PresetSettingsFile : public juce::PropertySet,
                           private juce::Timer
{
public:
    static constexpr size_t maximumFileSize = 1024 * 1024;

    PresetSettingsFile (const juce::File& file, const juce::PropertiesFile::Options& options);
    ~PresetSettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    /** False when an existing file could not be read (it was kept aside, or could not even be moved). */
    bool isValidFile() const noexcept { return loadedOk; }

    /** Where an unreadable file was put; empty when none was. */
    const juce::File& getKeptAsideFile() const noexcept { return keptAside; }

    /** Writes the file when something changed since the last write; true when it holds the settings. */
    bool saveIfNeeded();
    /** Writes the file now; false when it could not (or may not) be written. */
    bool save();
    bool needsToBeSaved() const;

    /** Reads the text of a settings file into properties; false (and nothing read) when it is none. */
    static bool parse (const void* data, size_t numBytes, juce::StringPairArray& properties);

    /** The text of a settings file holding the properties, as JUCE's PropertiesFile writes it. */
    static juce::String toText (const juce::StringPairArray& properties);

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    void load();
    void keepAside();

    juce::File file;
    juce::PropertiesFile::Options options;
    juce::File keptAside;
    bool loadedOk = true;
    bool writable = true;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSettingsFile)
};
