// The preset browser's file list: rows of a folder and of the favourites, the favourites in the settings file,
// the star, clicks, keys and drags.

#include <gtest/gtest.h>

#include "editor/browser/MListBox.h"
#include "editor/browser/MListBoxModel.h"
#include "support/StateBlobFixtures.h"
#include "support/TemporaryDocumentsFolder.h"
#include "support/editor/MouseEvents.h"
#include "support/editor/Snapshot.h"

using namespace StateBlobFixtures;

namespace
{
// Joins the names into one string, so a single comparison checks both the content and the order of
// a list and a failure prints both lists in readable form.
juce::String namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names.joinIntoString ("|");
}

// Connects a real list box to the model with no panel around them. Members are destroyed in
// reverse order: the list, then the model, then the settings object, so neither raw pointer held
// by the model is used after its target in normal teardown.
class MListBoxModelTest : public ::testing::Test
{
protected:
    // Has to stay the first member: the initialisers of root and settingsLocation call it, and
    // members are initialised in the order of their declaration.
    TemporaryDocumentsFolder documents;
    juce::File root = documents.getPresetRoot();
    juce::File settingsLocation = documents.getFolder().getChildFile ("config/Brevandt/K307 Quiltane Tape_Presets.settings");
    // Null until a test calls openSettings(). The model holds a plain pointer to this object, so a
    // test that resets it has to clear model.settings as well.
    std::unique_ptr<juce::PropertiesFile> settings;
    MListBoxModel model;
    MListBox list;

    void SetUp() override
    {
        root.createDirectory();
        model.presetRoot = root;
        model.listBox = &list;
        list.setModel (&model);
        // The click positions and star boxes in the tests are worked out for 16 px rows. In the
        // 100 px high list six whole rows fit (6 x 16 = 96), which is enough for a row component
        // to exist for each row clicked.
        list.setRowHeight (16);
        list.setBounds (0, 0, 200, 100);
        list.setVisible (true);
    }

    void TearDown() override { list.setModel (nullptr); }

    // Writes the same valid preset content whatever the name is, so when a test finds a file left
    // out of a list, the reason is its name or place and not its bytes. The path may lead into a
    // sub-folder.
    juce::File file (const juce::String& relative)
    {
        auto f = root.getChildFile (relative);
        writeBytes (f, makeBlob (presetText ("")));
        return f;
    }

    // Builds a new settings object over the same file, so a second call reads back what was last
    // saved to disk. The location is passed explicitly and does not come from the options; the XML
    // format matters, because a test parses the file itself.
    void openSettings()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "K307 Quiltane Tape_Presets";
        options.filenameSuffix = "settings";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        settings = std::make_unique<juce::PropertiesFile> (settingsLocation, options);
        model.settings = settings.get();
    }

    /** A click on the row's component at a position within the row. */
    void clickRow (int row, juce::Point<float> position)
    {
        // The list's own row component (the model supplies none of its own).
        juce::Component* rowComponent = nullptr;
        // The list places its rows in the viewport's content at row x row height, so row 1 is the
        // child at y = 16. Hidden children are skipped, as they may be left over at an old
        // position.
        auto* content = list.getViewport()->getViewedComponent();
        for (auto* child : content->getChildren())
            if (child->getY() == row * list.getRowHeight() && child->isVisible())
                rowComponent = child;
        // Ends this helper alone and not the calling test, which goes on with its own checks. The
        // assertion needs a void method.
        ASSERT_NE (rowComponent, nullptr);
        // Calls the model directly and bypasses the list's own mouse handling, so any selection
        // seen afterwards was made by the model.
        model.listBoxItemClicked (row, EditorTest::mouseEvent (*rowComponent, position));
    }
};
} // namespace

TEST_F (MListBoxModelTest, FolderRowsHaveTheDefaultPresetFirstThenTheOthersByName)
{
    // Nine files for six rows: the text file, the hidden file and the one in the sub-folder have
    // to be left out, while an extension in lower case counts. They are written out of order so
    // that the sorting shows.
    for (auto* name : { "b.K307Preset", "A.K307Preset", "notes.txt", "Sub/x.K307Preset", ".hidden.K307Preset",
                        "Default.K307Preset", "c.k307preset", "Preset2.K307Preset", "Preset10.K307Preset" })
        file (name);
    // A directory whose name ends like a preset must not become a row.
    root.getChildFile ("Folder.K307Preset").createDirectory();

    model.setFolder (root);
    list.updateContent();
    // Names are compared character by character, not by the value of their digits: "Preset10"
    // comes before "Preset2" because "1" sorts before "2".
    EXPECT_EQ (namesOf (model.files),
               "Default.K307Preset|A.K307Preset|b.K307Preset|c.k307preset|Preset10.K307Preset|Preset2.K307Preset");
    EXPECT_EQ (model.getNumRows(), 6);
    EXPECT_FALSE (model.showingFavorites);
    EXPECT_EQ (model.currentFolder, root);

    EXPECT_EQ (model.getFile (1).getFileName(), "A.K307Preset");
    // Rows outside the list give an empty file instead of an access out of range. With six rows
    // the valid ones are 0 to 5, so 6 is the first one beyond.
    EXPECT_EQ (model.getFile (-1), juce::File());
    EXPECT_EQ (model.getFile (6), juce::File());
    EXPECT_EQ (model.indexOfFile (root.getChildFile ("b.K307Preset").getFullPathName()), 2);
    EXPECT_EQ (model.indexOfFile (root.getChildFile ("B.K307Preset").getFullPathName()), -1) << "exact comparison";

    // A sub-folder's Default comes first too; a missing folder lists nothing.
    file ("Sub/default.K307Preset");
    model.setFolder (root.getChildFile ("Sub"));
    EXPECT_EQ (namesOf (model.files), "default.K307Preset|x.K307Preset");
    model.setFolder (root.getChildFile ("Gone"));
    EXPECT_TRUE (model.files.isEmpty());
}

TEST_F (MListBoxModelTest, SortingComparesNamesIgnoringCaseAndSwapsEqualOnes)
{
    const juce::File a ("/x/a.K307Preset"), bigA ("/y/A.K307Preset"), b ("/x/B.K307Preset"), ten ("/x/n10.K307Preset"),
        two ("/x/n2.K307Preset");
    EXPECT_EQ (MListBoxModel::sortFilesByName ({ b, a }), (juce::Array<juce::File> { a, b }));
    EXPECT_EQ (MListBoxModel::sortFilesByName ({ two, ten }), (juce::Array<juce::File> { ten, two }));
    // Two equal names are swapped on every pass: with two entries, once.
    EXPECT_EQ (MListBoxModel::sortFilesByName ({ a, bigA }), (juce::Array<juce::File> { bigA, a }));
    EXPECT_EQ (MListBoxModel::sortFilesByName ({ b }), (juce::Array<juce::File> { b }));
}

TEST_F (MListBoxModelTest, FavouritesAreLoadedCleanAndSavedExactly)
{
    const auto p = file ("P.K307Preset").getFullPathName();
    const auto q = file ("Sub/Q.K307Preset").getFullPathName();

    openSettings();
    // Mixes the three line endings with an empty line, a line of spaces and a lower-case copy of
    // p. Two entries remain: blank lines are dropped and the duplicate is recognised without
    // regard to case, the first spelling being kept.
    settings->setValue ("favoritePresets", p + "\n\n   \r\n" + p.toLowerCase() + "\r" + q + "\r\n");
    model.loadFavorites();
    EXPECT_EQ (model.favorites, juce::StringArray (p, q));

    // Removal ignores case too: the upper-case path takes out p. The settings value is rewritten
    // at once, in memory, before anything is saved to disk.
    model.removeFavorite (p.toUpperCase());
    EXPECT_EQ (model.favorites, juce::StringArray (q));
    EXPECT_EQ (settings->getValue ("favoritePresets"), q);
    model.addFavorite (p);
    // The second call must add nothing. New entries go to the end, so the value is q, then p, with
    // one newline between them and none after the last.
    model.addFavorite (p);
    EXPECT_EQ (settings->getValue ("favoritePresets"), q + "\n" + p);

    ASSERT_TRUE (settings->saveIfNeeded());
    settings.reset();
    // The settings object is gone by now, so the model's pointer would dangle if it were not
    // cleared.
    model.settings = nullptr;
    // Reads the file without PropertiesFile, to check what is really on disk: the newline between
    // the two paths has to survive being stored in an XML attribute.
    auto xml = juce::parseXML (settingsLocation);
    ASSERT_NE (xml, nullptr);
    auto* value = xml->getChildByAttribute ("name", "favoritePresets");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("val"), q + "\n" + p);

    // A fresh start reads them back; without a settings file they live in memory only.
    MListBoxModel fresh;
    openSettings();
    fresh.settings = settings.get();
    fresh.loadFavorites();
    EXPECT_EQ (fresh.favorites, juce::StringArray (q, p));
    // With no settings object, loading replaces the list by an empty one, so the entry added in
    // memory is gone afterwards.
    fresh.settings = nullptr;
    fresh.addFavorite ("/z");
    fresh.loadFavorites();
    EXPECT_TRUE (fresh.favorites.isEmpty());
}

TEST_F (MListBoxModelTest, FavouritesViewListsExistingPresetsOfTheLibraryByName)
{
    const auto zed = file ("Zed.K307Preset");
    const auto alpha = file ("Sub/alpha.K307Preset");
    const auto subDefault = file ("Sub/Default.K307Preset");
    const auto outside = documents.getFolder().getChildFile ("Elsewhere/Outside.K307Preset");
    writeBytes (outside, makeBlob (presetText ("")));
    const auto text = file ("Text.txt");
    root.getChildFile ("Folder.K307Preset").createDirectory();

    // Ten entries, of which three can be shown: zed, subDefault and alpha. The others are a
    // missing file, a file outside the library, a folder, a text file, a relative path, an empty
    // string and a path that begins in the library but leaves it through "..".
    model.favorites = { zed.getFullPathName(), root.getChildFile ("Gone.K307Preset").getFullPathName(),
                        outside.getFullPathName(), root.getChildFile ("Folder.K307Preset").getFullPathName(),
                        text.getFullPathName(), "relative/Zed.K307Preset", "", subDefault.getFullPathName(),
                        root.getFullPathName() + "/../Elsewhere/Outside.K307Preset", alpha.getFullPathName() };
    const auto stored = model.favorites;

    model.setFolder (root.getChildFile ("Sub"));
    model.showFavorites (true);
    EXPECT_TRUE (model.showingFavorites);
    // Here "Default" has no special place and sorts after "alpha". The folder view further down
    // puts it first again, although the two files are the same.
    EXPECT_EQ (namesOf (model.files), "alpha.K307Preset|Default.K307Preset|Zed.K307Preset");
    EXPECT_EQ (list.getModel()->getNumRows(), 3);
    EXPECT_EQ (model.favorites, stored) << "favourites that are not shown stay";

    // Leaving the favourites returns to the folder set before, Sub, so the model has to remember
    // it while the favourites are shown.
    model.showFavorites (false);
    EXPECT_FALSE (model.showingFavorites);
    EXPECT_EQ (namesOf (model.files), "Default.K307Preset|alpha.K307Preset");
}

TEST_F (MListBoxModelTest, StarHitAreaTogglesTheFavouriteWithoutLoading)
{
    // Row height 16: m = 2, s = 14, the star box (2, 2, 14, 14), the name from x = 22.
    EXPECT_EQ (MListBoxModel::starArea (16), juce::Rectangle<int> (2, 2, 14, 14));
    // The three results fit a side of the row height less 4, but at least 14: height 16 gives 14
    // rather than 12, 21 gives 17, and 10 gives 14, which reaches beyond the row.
    EXPECT_EQ (MListBoxModel::starArea (21), juce::Rectangle<int> (2, 2, 17, 17));
    EXPECT_EQ (MListBoxModel::starArea (10), juce::Rectangle<int> (2, 2, 14, 14));

    file ("A.K307Preset");
    const auto b = file ("B.K307Preset");
    openSettings();
    model.setFolder (root);
    // The row components exist only after the list has read the new row count; without this
    // clickRow() would find no component to click.
    list.updateContent();

    juce::Array<juce::File> clicked, toggled;
    model.onFileClicked = [&] (const juce::File& f) { clicked.add (f); };
    model.onFavoriteToggled = [&] (const juce::File& f) { toggled.add (f); };

    struct Case
    {
        juce::Point<float> position;
        bool star;
    };
    // The box covers 2 up to but not including 16 in both directions, so 15.5 is a hit while 16.0
    // and 1.5 miss. The three hits toggle the favourite on, off and on again; the painting checks
    // below need it on, so the number of hits has to stay odd.
    const Case cases[] = {
        { { 2.0f, 2.0f }, true },   { { 15.5f, 15.5f }, true }, { { 8.0f, 8.0f }, true },
        { { 16.0f, 8.0f }, false }, { { 1.5f, 8.0f }, false }, { { 8.0f, 1.0f }, false },
        { { 40.0f, 8.0f }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position.toString());
        clicked.clear();
        toggled.clear();
        // Taken before the click, because the favourite carries over from one case to the next and
        // each expectation depends on the state the last one left.
        const bool wasFavourite = model.favorites.contains (b.getFullPathName());
        clickRow (1, c.position);
        if (c.star)
        {
            EXPECT_TRUE (clicked.isEmpty());
            EXPECT_EQ (toggled, (juce::Array<juce::File> { b }));
            EXPECT_NE (model.favorites.contains (b.getFullPathName()), wasFavourite);
            EXPECT_EQ (settings->getValue ("favoritePresets"), wasFavourite ? juce::String() : b.getFullPathName());
        }
        else
        {
            EXPECT_EQ (clicked, (juce::Array<juce::File> { b }));
            EXPECT_TRUE (toggled.isEmpty());
            EXPECT_EQ (model.favorites.contains (b.getFullPathName()), wasFavourite);
            EXPECT_EQ (list.getSelectedRow (0), 1);
        }
    }

    // A yellow filled star for a favourite, a white outline otherwise; the name starts at x = 22.
    const auto rowImage = [&] (int row)
    {
        juce::Image image (juce::Image::ARGB, 200, 16, true);
        juce::Graphics g (image);
        model.paintListBoxItem (row, g, 200, 16, false);
        return image;
    };
    const auto count = [] (const juce::Image& image, juce::Rectangle<int> area, auto&& test)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += test (EditorTest::pixelAt (image, x, y)) ? 1 : 0;
        return n;
    };
    // The limits are loose because the edges of the star are blended with the transparent
    // background.
    const auto yellow = [] (juce::Colour c) { return c.getAlpha() > 128 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 80; };
    const auto anything = [] (juce::Colour c) { return c.getAlpha() > 60; };

    ASSERT_TRUE (model.favorites.contains (b.getFullPathName()));
    const auto favourite = rowImage (1);
    const auto plain = rowImage (0);
    EditorTest::saveSnapshot (favourite, "favourite-row");
    EditorTest::saveSnapshot (plain, "plain-row");
    EXPECT_GT (count (favourite, { 2, 2, 14, 14 }, yellow), 20);
    EXPECT_EQ (count (plain, { 2, 2, 14, 14 }, yellow), 0);
    EXPECT_GT (count (plain, { 2, 2, 14, 14 }, anything), 5);
    // The star box ends at 2 + 14 = 16 and the name starts at 22, so the six columns from 16 to 21
    // have to stay empty.
    EXPECT_EQ (count (plain, { 16, 0, 6, 16 }, anything), 0) << "nothing between the star and the name";
    EXPECT_GT (count (plain, { 22, 0, 20, 16 }, anything), 5);
}

TEST_F (MListBoxModelTest, DragDescriptionNamesTheSelectedPresets)
{
    const auto a = file ("A.K307Preset");
    file ("B.K307Preset");
    model.setFolder (root);

    juce::SparseSet<int> rows;
    // The end of a range is exclusive: 0 to 1 means row 0 alone, hence one path in the
    // description.
    rows.addRange ({ 0, 1 });
    const auto description = model.getDragSourceDescription (rows);
    ASSERT_NE (description.getDynamicObject(), nullptr);
    EXPECT_EQ (description["kind"].toString(), "files");
    ASSERT_NE (description["paths"].getArray(), nullptr);
    EXPECT_EQ (*description["paths"].getArray(), juce::Array<juce::var> { a.getFullPathName() });
    // The property order: "kind" first.
    EXPECT_EQ (description.getDynamicObject()->getProperties().getName (0).toString(), "kind");

    // A void description tells the list box that there is nothing to drag. The same is expected
    // for rows 5 and 6 of a list that has two files.
    EXPECT_TRUE (model.getDragSourceDescription ({}).isVoid());
    juce::SparseSet<int> beyond;
    beyond.addRange ({ 5, 7 });
    EXPECT_TRUE (model.getDragSourceDescription (beyond).isVoid());
}

TEST_F (MListBoxModelTest, TheListKeepsNoKeysOfItsOwn)
{
    file ("A.K307Preset");
    file ("B.K307Preset");
    model.setFolder (root);
    list.updateContent();
    list.selectRow (0);

    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey))) << "without a handler too";
    juce::Array<int> keys;
    // The handler returns false, yet the list still has to report the key as used. Otherwise the
    // key would travel on to the parent components.
    list.onKeyPress = [&] (const juce::KeyPress& key)
    {
        keys.add (key.getKeyCode());
        return false;
    };
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (keys, juce::Array<int> { juce::KeyPress::downKey });
    EXPECT_EQ (list.getSelectedRow (0), 0) << "the list does not move its selection by itself";

    juce::Array<juce::File> doubleClicked;
    model.onFileDoubleClicked = [&] (const juce::File& f) { doubleClicked.add (f); };
    model.listBoxItemDoubleClicked (1, EditorTest::mouseEvent (list, {}));
    // With two files, row 2 is one past the last, so this call must not reach the callback; the
    // single entry expected below comes from row 1.
    model.listBoxItemDoubleClicked (2, EditorTest::mouseEvent (list, {}));
    EXPECT_EQ (doubleClicked, (juce::Array<juce::File> { model.getFile (1) }));
}
