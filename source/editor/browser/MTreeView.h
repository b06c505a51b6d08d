#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MTreeViewItem;

/** The folder tree of the preset browser: a juce::TreeView of MTreeViewItem objects with the browser's own
    drawing and keys.

    What differs from juce::TreeView:
    - every key is reported as used; the owner's onKeyPress (when set) decides what a key does. None of
      juce::TreeView's navigation keys remain, and the viewport never scrolls by keys;
    - the background is black under a half-transparent grey, with a light outline on the top, left and
      bottom edges (the right edge lies outside the component); backgroundColourId decides only opacity and
      the background handed to the open/close boxes;
    - a selected row is filled with translucent light grey across its full width, indent included; other
      rows get no fill. The tree sets TreeView's selected, odd and even row colours itself for this, so they
      are not for the owner to set;
    - the indent is 8 pixels until the owner sets its own, whatever the look-and-feel says;
    - the rows scroll sideways only when the widest visible item's own width (its indent not added) plus 50
      pixels is wider than the view; otherwise there is no horizontal scroll bar and the rows stay in place.
    Rows, mouse handling, dragging, the drop highlights and accessibility are juce::TreeView's.

    The tree never owns its root item: the owner deletes it, with deleteRootItem.
*/
class MTreeView : public juce::TreeView,
                  private juce::ComponentListener
{
public:
    /** Drawing operations a look-and-feel may offer for this tree. The tree draws its open/close boxes through
        juce::TreeView::LookAndFeelMethods::drawTreeviewPlusMinusBox and consults none of these. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        virtual void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                               juce::Colour backgroundColour, bool isItemOpen, bool isMouseOver) = 0;
        virtual bool areLinesDrawnForTreeView (MTreeView&) = 0;
        virtual int getTreeViewIndentSize (MTreeView&) = 0;
    };

    explicit MTreeView (const juce::String& name = {});
    ~MTreeView() override;

    /** The owner's key handler; its result is ignored, as every key counts as used. */
    std::function<bool (const juce::KeyPress&)> onKeyPress;

    /** Told of every preset file or folder that a drop moved (not of copies), with its old and new path, so that
        what the owner keeps about it (favourites, the current preset) can follow. */
    std::function<void (const juce::File& from, const juce::File& to)> onEntryMoved;

    static constexpr int defaultIndentSize = 8;

    /** Pixels per nesting level; a negative size gives defaultIndentSize. */
    void setIndentSize (int newIndentSize);

    void setRootItem (MTreeViewItem* newRootItem);
    MTreeViewItem* getRootItem() const noexcept;
    MTreeViewItem* getItemOnRow (int index) const;
    MTreeViewItem* getSelectedItem (int index) const noexcept;
    MTreeViewItem* getItemAt (int yPosition) const noexcept;

    /** Lays the rows out again soon (on the message thread's next round). */
    void itemsChanged();

    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    bool itemsFitSideways() const;

    bool adjustingSidewaysScrolling = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTreeView)
};
