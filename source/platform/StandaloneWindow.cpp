#include "platform/StandaloneWindow.h"

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title,
                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                        juce::ResizableWindow::backgroundColourId),
                                    settings, false)
{
    inputMuted.referTo (pluginHolder->getMuteInputValue());
    inputMuted.addListener (this);
    playHead.setInputMuted ((bool) inputMuted.getValue());

    // The device may be running already: the manager then tells the play head at once.
    pluginHolder->deviceManager.addAudioCallback (&playHead);
    attachPlayHead();
    publishSizeHints();
}

StandaloneWindow::~StandaloneWindow()
{
    pluginHolder->deviceManager.removeAudioCallback (&playHead);
    if (auto* processor = getAudioProcessor(); processor != nullptr && processor == playHeadOwner)
    {
        const juce::ScopedLock sl (processor->getCallbackLock());
        processor->setPlayHead (nullptr);
    }
    inputMuted.removeListener (this);
}

void StandaloneWindow::attachPlayHead()
{
    // The plug-in is made anew when the user resets it to its default state; the new one gets the play head
    // too. The audio player leaves a play head it finds in place; the callback lock keeps a block from running
    // meanwhile with the player's own.
    auto* processor = getAudioProcessor();
    if (processor == nullptr || processor->getPlayHead() == &playHead)
        return;
    const juce::ScopedLock sl (processor->getCallbackLock());
    processor->setPlayHead (&playHead);
    playHeadOwner = processor;
}

void StandaloneWindow::valueChanged (juce::Value& value)
{
    playHead.setInputMuted ((bool) value.getValue());
}

juce::Optional<WindowSizeHints> StandaloneWindow::currentSizeHints()
{
    auto* processor = getAudioProcessor();
    auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;
    if (editor == nullptr || editor->getConstrainer() == nullptr)
        return juce::nullopt;
    // The bars: above and left of the editor the title bar, the input-muted notice and the borders; right and
    // below it the borders. Measured from the editor's place, so that they hold while the editor does not fit.
    const auto editorArea = getLocalArea (editor, editor->getLocalBounds());
    const auto border = getContentComponentBorder();
    return WindowSizeHints::forContent (*editor->getConstrainer(), editorArea.getX() + border.getRight(),
                                        editorArea.getY() + border.getBottom());
}

void StandaloneWindow::publishSizeHints()
{
    // Published after every change of the window's bounds: JUCE's own hints, written when it sets the bounds,
    // carry only the position and size and replace these.
    if (const auto hints = currentSizeHints())
        hints->publish (*this);
}

void StandaloneWindow::paint (juce::Graphics& g)
{
    juce::StandaloneFilterWindow::paint (g);

    // JUCE sets the bounds of a new native window once more when it first paints it (and so replaces the
    // hints), without telling the window: the hints follow after that first paint.
    if (auto* peer = getPeer(); peer != nullptr && peer != paintedPeer)
    {
        paintedPeer = peer;
        juce::MessageManager::callAsync ([window = juce::Component::SafePointer<StandaloneWindow> (this)]
                                         {
                                             if (window != nullptr)
                                                 window->publishSizeHints();
                                         });
    }
}

void StandaloneWindow::resized()
{
    juce::StandaloneFilterWindow::resized();
    publishSizeHints();
}

void StandaloneWindow::moved()
{
    juce::StandaloneFilterWindow::moved();
    publishSizeHints();
}

void StandaloneWindow::childrenChanged()
{
    juce::StandaloneFilterWindow::childrenChanged();
    attachPlayHead();
    publishSizeHints();
}
