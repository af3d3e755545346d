#include "MenuShowing.h"

#include <cmath>
#include <memory>

namespace tola
{
namespace
{
    const juce::Identifier menuScaleSourceProperty ("tolaMenuScaleSource");

    juce::Component* markedContentAround (juce::Component& component)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (c->getProperties().contains (menuScaleSourceProperty))
                return c;

        return nullptr;
    }

    /** The target itself, or the nearest enclosing component drawn at the content's scale. */
    juce::Component& attachmentFor (juce::Component& target)
    {
        auto* content = markedContentAround (target);
        if (content == nullptr)
            return target;

        const auto wanted = juce::Component::getApproximateScaleFactorForComponent (content);
        auto* c = &target;

        while (c != content && std::abs (juce::Component::getApproximateScaleFactorForComponent (c) - wanted) > 0.001f * wanted)
            c = c->getParentComponent();

        return *c;
    }

    bool hasTipRows (const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (auto* row = dynamic_cast<juce::TooltipClient*> (it.getItem().customComponent.get());
                row != nullptr && row->getTooltip().isNotEmpty())
                return true;

        return false;
    }

    /** Shows the tips of a menu's rows, and nothing else, as a window on the desktop. It copies
        the look of the window's own tooltip window and lets go of it when that one goes. */
    class MenuTips final : public juce::TooltipWindow, private juce::ComponentListener
    {
    public:
        explicit MenuTips (juce::TooltipWindow& windowTips) : juce::TooltipWindow (nullptr, tooltipDelayMs), source (&windowTips)
        {
            setLookAndFeel (&windowTips.getLookAndFeel());
            windowTips.addComponentListener (this);
        }

        ~MenuTips() override
        {
            if (source != nullptr)
                source->removeComponentListener (this);

            hideTip();
            setLookAndFeel (nullptr);
        }

        juce::String getTipFor (juce::Component& c) override
        {
            const bool inMenu = dynamic_cast<juce::PopupMenu::CustomComponent*> (&c) != nullptr
                                || c.findParentComponentOfClass<juce::PopupMenu::CustomComponent>() != nullptr;

            return source != nullptr && inMenu ? juce::TooltipWindow::getTipFor (c) : juce::String();
        }

    private:
        juce::Component* source;

        void componentBeingDeleted (juce::Component&) override
        {
            // Tooltips switched off, or the editor closing: its look goes with it.
            source = nullptr;
            hideTip();
            setLookAndFeel (nullptr);
        }
    };

    /** Keeps the menu's tip window for as long as the menu is open. */
    class MenuClosed final : public juce::ModalComponentManager::Callback
    {
    public:
        explicit MenuClosed (std::unique_ptr<MenuTips> tipsToKeep) : tips (std::move (tipsToKeep)) {}

        void modalStateFinished (int) override { tips.reset(); }

    private:
        std::unique_ptr<MenuTips> tips;
    };
}  // namespace

void setMenuScaleSource (juce::Component& content) { content.getProperties().set (menuScaleSourceProperty, true); }

juce::TooltipWindow* findTooltipWindowAround (juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        for (auto* child : c->getChildren())
            if (auto* tips = dynamic_cast<juce::TooltipWindow*> (child))
                return tips;

    return nullptr;
}

void showMenu (juce::PopupMenu menu, juce::LookAndFeel& look, juce::PopupMenu::Options options)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    std::unique_ptr<MenuTips> tips;

    if (auto* target = options.getTargetComponent(); target != nullptr && options.getParentComponent() == nullptr)
    {
        // Placed against the target's area, drawn at the content's scale.
        if (auto& attachment = attachmentFor (*target); &attachment != target)
            options = options.withTargetComponent (&attachment).withTargetScreenArea (options.getTargetScreenArea());

        if (auto* windowTips = findTooltipWindowAround (*target); windowTips != nullptr && hasTipRows (menu))
            tips = std::make_unique<MenuTips> (*windowTips);
    }

    menu.setLookAndFeel (&look);
    menu.showMenuAsync (options, new MenuClosed (std::move (tips)));
}
}  // namespace tola
