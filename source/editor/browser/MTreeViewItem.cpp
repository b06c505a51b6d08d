// The preset tree's item: its core (sub-items, openness, indent), the folder scan, the order of sub-folders,
// painting and clicks. Drags, drops and the refresh after them are in MTreeViewItemDrops.cpp.

#include "editor/browser/MTreeViewItem.h"

#include "editor/browser/MTreeView.h"

#include <climits>

#if ! JUCE_WINDOWS
 #include <cstdlib>
#endif

namespace
{
/** The path a folder really is, with every link on the way resolved; the path itself when that fails. */
juce::String realPathOf (const juce::File& folder)
{
#if JUCE_WINDOWS
    return folder.getLinkedTarget().getFullPathName();
#else
    if (char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
    {
        const auto path = juce::String::fromUTF8 (resolved);
        std::free (resolved);
        return path;
    }
    return folder.getFullPathName();
#endif
}

/** True when the real path a equals b or lies above it. */
bool isSameOrAbove (const juce::String& a, const juce::String& b)
{
    if (a == b)
        return true;
    const auto prefix = a.endsWithChar (juce::File::getSeparatorChar()) ? a : a + juce::File::getSeparatorString();
    return b.startsWith (prefix);
}

/** Orders sub-items: existing folders first, then by name in natural order. */
struct SubItemOrder
{
    static int compareElements (juce::TreeViewItem* first, juce::TreeViewItem* second)
    {
        auto* a = dynamic_cast<MTreeViewItem*> (first);
        auto* b = dynamic_cast<MTreeViewItem*> (second);
        if (a == nullptr || b == nullptr)
            return 0;

        const bool aExists = a->folder.isDirectory();
        const bool bExists = b->folder.isDirectory();
        if (aExists != bExists)
            return aExists ? -1 : 1;
        return MTreeViewItem::compareNamesNaturally (a->folder.getFileName(), b->folder.getFileName());
    }
};
} // namespace

MTreeViewItem::MTreeViewItem (juce::File folderToShow, std::function<void (const juce::File&)> folderCallback)
    : folder (std::move (folderToShow)), onFolderSelected (std::move (folderCallback))
{
    // The row is drawn across its full width: the selection fill covers the indent, and the clip of paintItem
    // reaches the row's right edge, whatever itemWidth says.
    setDrawsInLeftMargin (true);
    setDrawsInRightMargin (true);
}

MTreeViewItem::~MTreeViewItem() = default;

MTreeView* MTreeViewItem::getOwnerView() const noexcept
{
    return dynamic_cast<MTreeView*> (juce::TreeViewItem::getOwnerView());
}

MTreeViewItem* MTreeViewItem::getParentItem() const noexcept
{
    return dynamic_cast<MTreeViewItem*> (juce::TreeViewItem::getParentItem());
}

MTreeViewItem* MTreeViewItem::getSubItem (int index) const noexcept
{
    return dynamic_cast<MTreeViewItem*> (juce::TreeViewItem::getSubItem (index));
}

void MTreeViewItem::addSubItem (MTreeViewItem* newItem, int insertPosition)
{
    juce::TreeViewItem::addSubItem (newItem, insertPosition);
}

int MTreeViewItem::getIndentX() const noexcept
{
    return getItemPosition (false).getX();
}

bool MTreeViewItem::isFullyOpen() const noexcept
{
    if (! isOpen())
        return false;
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* item = getSubItem (i); item != nullptr && ! item->isFullyOpen())
            return false;
    return true;
}

void MTreeViewItem::restoreToDefaultOpenness()
{
    setOpenness (Openness::opennessDefault);
}

void MTreeViewItem::deselectAllRecursively (MTreeViewItem* itemToIgnore)
{
    if (this != itemToIgnore)
        setSelected (false, false);
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* item = getSubItem (i))
            item->deselectAllRecursively (itemToIgnore);
}

//==============================================================================
// The folder

bool MTreeViewItem::showsSubfolder (const juce::File& subfolder) const
{
    if (subfolder.getFileName().startsWithChar ('.') || subfolder.isHidden() || ! subfolder.isDirectory())
        return false;

    // A folder link is shown unless it leads back to this folder or above one of the folders of this branch:
    // opening it would then build the same folders again without end. Only links can do that, so a folder
    // that is no link needs no look at real paths.
    if (! subfolder.isSymbolicLink())
        return true;

    const auto target = realPathOf (subfolder);
    for (auto* item = this; item != nullptr; item = item->getParentItem())
        if (item->folder != juce::File() && isSameOrAbove (target, realPathOf (item->folder)))
            return false;
    return true;
}

bool MTreeViewItem::hasVisibleSubfolders (const MTreeViewItem& item)
{
    if (item.folder == juce::File() || ! item.folder.isDirectory())
        return false;

    for (const auto& entry : juce::RangedDirectoryIterator (item.folder, false, "*", juce::File::findDirectories))
        if (item.showsSubfolder (entry.getFile()))
            return true;
    return false;
}

bool MTreeViewItem::mightContainSubItems()
{
    return hasVisibleSubfolders (*this);
}

juce::String MTreeViewItem::getUniqueName() const
{
    return folder.getFullPathName();
}

void MTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
        rebuildSubItems();
}

void MTreeViewItem::rebuildSubItems()
{
    for (int i = getNumSubItems(); --i >= 0;)
        if (auto* item = getSubItem (i); item == nullptr || item->getUniqueName() != favoritesUniqueName)
            removeSubItem (i, true);

    // Each new item joins open (the tree's folders are open by default) and so builds its own sub-tree at once.
    if (folder != juce::File() && folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
            if (showsSubfolder (entry.getFile()))
                addSubItem (new MTreeViewItem (entry.getFile(), onFolderSelected));

    // The owner sizes the new rows when it lays itself out.
    if (auto* view = getOwnerView())
        if (auto* parent = view->getParentComponent())
            juce::MessageManager::callAsync ([safeParent = juce::Component::SafePointer<juce::Component> (parent)]
                                             {
                                                 if (safeParent != nullptr)
                                                     safeParent->resized();
                                             });

    if (getNumSubItems() >= 2)
    {
        SubItemOrder order;
        sortSubItems (order);
    }
}

bool MTreeViewItem::isDefaultPresetFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    return (dot > 0 ? name.substring (0, dot) : name).equalsIgnoreCase ("Default");
}

int MTreeViewItem::compareNamesNaturally (juce::String a, juce::String b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    // Numbers longer than 64 bits saturate: equally long runs of nines compare equal beyond that.
    const auto readNumber = [&] (juce::CharPointer_UTF8& s)
    {
        while (*s == '0')
            ++s;
        juce::uint64 value = 0;
        while (isDigit (*s))
        {
            const auto digit = (juce::uint64) (*s - '0');
            value = value > (ULLONG_MAX - digit) / 10 ? ULLONG_MAX : value * 10 + digit;
            ++s;
        }
        return value;
    };

    for (;;)
    {
        if (p.isEmpty())
            return q.isEmpty() ? 0 : -1;
        if (q.isEmpty())
            return 1;

        if (isDigit (*p) && isDigit (*q))
        {
            const auto x = readNumber (p);
            const auto y = readNumber (q);
            if (x != y)
                return x < y ? -1 : 1;
            continue;
        }

        const auto c = juce::CharacterFunctions::toLowerCase (*p);
        const auto d = juce::CharacterFunctions::toLowerCase (*q);
        if (c != d)
            return c < d ? -1 : 1;
        ++p;
        ++q;
    }
}

//==============================================================================
// Painting and clicks

void MTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    auto* view = getOwnerView();
    const int indent = view != nullptr ? view->getIndentSize() : MTreeView::defaultIndentSize;

    g.setFont (juce::Font ((float) height * 0.8f, juce::Font::plain));

    const auto x = (float) (int) ((float) indent * 0.5f);
    g.setColour (juce::Colour (0x66ffffff));
    g.drawLine (x, 0.0f, x, (float) height, 1.0f);

    g.setColour (juce::Colour (0xffffffff));
    g.drawText (folder.getFileName(), juce::Rectangle<int> (indent + 5, 0, juce::jmax (width, 0), height),
                juce::Justification::centredLeft, true);
}

void MTreeViewItem::itemClicked (const juce::MouseEvent&)
{
    if (auto* parent = getParentItem())
    {
        for (int i = 0; i < parent->getNumSubItems(); ++i)
            if (auto* sibling = parent->getSubItem (i); sibling != nullptr && sibling->isSelected())
                sibling->setSelected (false, false);
    }
    else
    {
        deselectAllRecursively (nullptr);
    }

    setSelected (true, true);

    // Also when the row was selected already: a click always shows the folder again.
    if (onFolderSelected)
        onFolderSelected (folder);
}

void MTreeViewItem::itemDoubleClicked (const juce::MouseEvent&)
{
    if (mightContainSubItems())
        setOpen (! isOpen());
}

void MTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected && onFolderSelected)
        onFolderSelected (folder);
}
