/*
 * Reads and changes single option values inside preset files. A change decodes the file to XML,
 * checks the root's name, sets or adds a child element and writes the encoded result back. The
 * write lock is held from load to write, so that two changes made under it cannot undo each other.
 * An option is an element directly below the root, known by its tag and the value of its first
 * attribute.
 */
#include "presets/PresetOptionStore.h"

#include "common/Identifiers.h"
#include "common/StateBlob.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetFolder.h"

namespace
{
std::unique_ptr<juce::XmlElement> loadState (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! PresetFileIO::readFile (file, data))
        return {};
    return StateBlob::decode (data.getData(), (int) data.getSize());
}

bool isStateRoot (const juce::XmlElement& root)
{
    return root.getTagName().equalsIgnoreCase (Identifiers::productCode);
}

// Compares the value of the first attribute whatever its name, so attribute order matters: an id
// in second place is not found.
bool hasFirstAttribute (const juce::XmlElement& element, const juce::String& id)
{
    return element.getNumAttributes() > 0 && element.getAttributeValue (0) == id;
}

bool hasChildWithFirstAttribute (const juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (hasFirstAttribute (*child, id))
            return true;
    return false;
}

bool hasChildTagged (const juce::XmlElement& root, const juce::String& tag)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return true;
    return false;
}

/** Sets "value" on every element named tag whose first attribute is id; returns how many were set. */
int setMatchingValues (juce::XmlElement& root, const juce::String& id, const juce::String& tag,
                       const juce::String& valueText)
{
    int count = 0;
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag) && hasFirstAttribute (*child, id))
        {
            child->setAttribute ("value", valueText);
            ++count;
        }
    return count;
}

void appendOption (juce::XmlElement& root, const juce::String& id, const juce::String& tag,
                   const juce::String& valueText)
{
    // The id must be set first and the value second: hasFirstAttribute looks at position 0 and
    // getDefaultPresetExtraValue reads position 1.
    auto* element = root.createNewChildElement (tag);
    element->setAttribute ("id", id);
    element->setAttribute ("value", valueText);
}

void writeState (const juce::File& file, const juce::XmlElement& root)
{
    juce::MemoryBlock blob;
    StateBlob::encode (root, blob);
    PresetFileIO::writeFile (file, blob);
}

bool isUsableTag (const juce::String& tag)
{
    // An element needs a name; XmlElement refuses empty or malformed ones.
    return tag.isNotEmpty() && juce::XmlElement::isValidXmlName (tag);
}
} // namespace

void PresetOptionStore::setAllPresetsExtraValue (const PresetFolder& folder, const juce::var& value,
                                                 const juce::String& id, const juce::String& tag,
                                                 const juce::var& initialValue)
{
    if (! isUsableTag (tag))
        return;

    // Held over the whole loop, so that no other user of the lock gets in between two files.
    // setPresetExtraValue takes it again, which works because a JUCE CriticalSection is
    // re-entrant.
    const juce::ScopedLock sl (PresetFileIO::getWriteLock());

    for (const auto& file : folder.getPresetFiles())
        setPresetExtraValue (file, value, id, tag, initialValue);
}

void PresetOptionStore::setPresetExtraValue (const juce::File& file, const juce::var& value, const juce::String& id,
                                             const juce::String& tag, const juce::var& initialValue)
{
    if (! isUsableTag (tag))
        return;

    const juce::ScopedLock sl (PresetFileIO::getWriteLock());

    auto root = loadState (file);
    if (root == nullptr || ! isStateRoot (*root) || ! hasChildTagged (*root, tag))
        return; // nothing would change: the file is not rewritten

    // Has to come before setMatchingValues, which changes only elements that exist. With
    // initialValue 0 and value 1, a file without the id gets an element holding 0, which the next
    // call sets to 1.
    if (! hasChildWithFirstAttribute (*root, id))
        appendOption (*root, id, tag, initialValue.toString());

    setMatchingValues (*root, id, tag, value.toString());
    writeState (file, *root);
}

void PresetOptionStore::setDefaultPresetExtraValue (const PresetFolder& folder, const juce::var& value,
                                                    const juce::String& id, const juce::String& tag)
{
    if (! isUsableTag (tag))
        return;

    const juce::ScopedLock sl (PresetFileIO::getWriteLock());

    const auto files = folder.getPresetFiles();
    const int index = PresetFolder::indexOfDefaultPreset (files);
    if (index < 0)
        return;

    // Only the Default preset itself is rewritten: a case variant beside it keeps its own content.
    const auto& file = files.getReference (index);
    auto root = loadState (file);
    if (root == nullptr || ! isStateRoot (*root))
        return;

    const auto valueText = value.toString();
    // A count of 0 means that no element has both the tag and the id, so one is added. Unlike
    // setPresetExtraValue, this does not need an element of that tag in the file beforehand.
    if (setMatchingValues (*root, id, tag, valueText) == 0)
        appendOption (*root, id, tag, valueText);

    writeState (file, *root);
}

juce::var PresetOptionStore::getDefaultPresetExtraValue (const PresetFolder& folder, const juce::String& id,
                                                         const juce::String& tag)
{
    // Without a Default preset the list keeps its order, and the first file of the scan is read
    // instead.
    const auto files = PresetFolder::moveDefaultPresetToFront (folder.getPresetFiles());
    if (files.isEmpty())
        return -1;

    auto root = loadState (files.getFirst());
    if (root == nullptr || ! isStateRoot (*root) || ! hasChildWithFirstAttribute (*root, id))
        return -1;

    // The value comes back as text, so a stored 5 is returned as the string "5". An element with
    // nothing but its id gives an empty string; the number -1 means that no value was found.
    for (auto* child : root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag) && hasFirstAttribute (*child, id))
            return child->getNumAttributes() > 1 ? juce::var (child->getAttributeValue (1)) : juce::var (juce::String());

    return -1;
}
