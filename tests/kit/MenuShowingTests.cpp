#include "kit/MenuLook.h"
#include "kit/MenuShowing.h"
#include "support/MessagePump.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** The open menu window's scale, 0 when none is open. */
float openMenuScale()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c->isVisible() && c->getName() == "menu")
            return c->getDesktopScaleFactor();
    return 0.0f;
}

// A window whose content draws at 1.5, holding a part drawn smaller (as the editor's overlays
// are): menus opened for the part are drawn at the content's scale, and go with the part.
TEST (MenuShowing, AMenuForAPartDrawnSmallerIsDrawnAtTheContentsScaleAndGoesWithThePart)
{
    if (! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    tola::MenuLook look;
    juce::Component window, content;
    window.setBounds (100, 100, 600, 400);
    window.addAndMakeVisible (content);
    content.setBounds (0, 0, 400, 266);
    content.setTransform (juce::AffineTransform::scale (1.5f));
    tola::setMenuScaleSource (content);
    auto part = std::make_unique<juce::Component>();
    part->setBounds (0, 0, 500, 300);
    part->setTransform (juce::AffineTransform::scale (0.64f));
    content.addAndMakeVisible (*part);
    window.addToDesktop (0);
    window.setVisible (true);
    vesk::test::pumpMessages();

    int picked = 0;
    const auto show = [&]
    {
        juce::PopupMenu menu;
        menu.addItem ("Load", [&picked] { ++picked; });
        menu.addItem ("Rename...", [&picked] { ++picked; });
        const auto at = part->localPointToGlobal (juce::Point<int> (40, 40));
        tola::showMenu (menu, look,
                        juce::PopupMenu::Options().withTargetComponent (part.get()).withTargetScreenArea ({ at.x, at.y, 1, 1 }));
    };

    show();
    EXPECT_NEAR (openMenuScale(), 1.5f, 0.001f);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    vesk::test::pumpMessages();

    // The part goes while its menu is open: the menu closes at once, and nothing is picked.
    show();
    ASSERT_GT (openMenuScale(), 0.0f);
    part.reset();
    EXPECT_EQ (openMenuScale(), 0.0f);
    vesk::test::pumpMessages();
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (picked, 0);

    window.removeFromDesktop();
}
}  // namespace
