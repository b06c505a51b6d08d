/*
 * Opens the link on a click, or does nothing when its URL is not well formed.
 */
#include "editor/widgets/OpenerLinkButton.h"

#include "platform/DesktopOpener.h"

void OpenerLinkButton::clicked()
{
    if (getURL().isWellFormed())
        DesktopOpener::open (getURL());
}
