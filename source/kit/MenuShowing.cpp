#include "MenuShowing.h"

#include "x11/QueuedXEvents.h"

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

    /** The area a tip window may take on the display, in the tip window's own units.

        A tooltip window on the desktop places itself in units of its own scale (the scale of
        what the pointer is over: a menu drawn at 200 % gives 2), but the framework hands its
        look the display's area in the desktop's logical units; at any scale other than the
        desktop's the look then places the tip against an area of the wrong size (at 200 %,
        one twice the display's), beside the pointer on the wrong side and off the screen. */
    juce::Rectangle<int> displayAreaInTipUnits (juce::Rectangle<int> logicalArea, float tipScale)
    {
        const auto factor = juce::Desktop::getInstance().getGlobalScaleFactor() / tipScale;
        const auto area = logicalArea.toFloat() * factor;

        // Inside the display, never past it.
        const auto left = (int) std::ceil (area.getX()), top = (int) std::ceil (area.getY());
        return { left, top, (int) std::floor (area.getRight()) - left, (int) std::floor (area.getBottom()) - top };
    }

    /** The window's tooltip look, drawing the menu's tips, with the display's area handed to it
        in the tip window's units. */
    class MenuTipsLook final : public juce::LookAndFeel_V4
    {
    public:
        MenuTipsLook (juce::LookAndFeel& tipsLook, const juce::Component& tipWindow) : source (&tipsLook), tips (tipWindow) {}

        void letGo() { source = nullptr; }

        juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> position,
                                               juce::Rectangle<int> displayArea) override
        {
            const auto area = displayAreaInTipUnits (displayArea, tips.getDesktopScaleFactor());
            return source != nullptr ? source->getTooltipBounds (text, position, area)
                                     : juce::LookAndFeel_V4::getTooltipBounds (text, position, area);
        }

        void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override
        {
            if (source != nullptr)
                source->drawTooltip (g, text, width, height);
        }

    private:
        juce::WeakReference<juce::LookAndFeel> source;
        const juce::Component& tips;
    };

    /** Shows the tips of a menu's rows, and nothing else, as a window on the desktop. It draws in
        the look of the window's own tooltip window and lets go of it when that one goes. */
    class MenuTips final : public juce::TooltipWindow, private juce::ComponentListener
    {
    public:
        explicit MenuTips (juce::TooltipWindow& windowTips)
            : juce::TooltipWindow (nullptr, tooltipDelayMs), source (&windowTips), look (windowTips.getLookAndFeel(), *this)
        {
            setLookAndFeel (&look);
            windowTips.addComponentListener (this);
            queuedEvents.startTimerHz (60);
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
        /** A tip that goes or moves uncovers part of the menu, and the server sends the menu an
            Expose for it; but the tip window's own end (destroyed and synced), its paints'
            completion checks and the pointer queries of the tip's timer make Xlib read that
            event into its queue, where a host that serves the connection only when it turns
            readable leaves it (JUCE's VST3 wrapper): the tip's picture stays on the menu until
            the pointer moves over those rows. So while the menu is open, what Xlib holds is
            handed on every frame. */
        struct QueuedEvents final : juce::Timer
        {
            void timerCallback() override { dispatchQueuedXEvents(); }
        };

        juce::Component* source;
        MenuTipsLook look;
        QueuedEvents queuedEvents;

        void componentBeingDeleted (juce::Component&) override
        {
            // Tooltips switched off, or the editor closing: its look goes with it.
            source = nullptr;
            hideTip();
            look.letGo();
        }
    };

    /** Keeps the menu's tip window for as long as the menu is open, and closes the menu,
        unanswered, when the component it was opened for goes: the framework watches only the
        component the menu is attached to, and then only for the menu's result. */
    class MenuClosed final : public juce::ModalComponentManager::Callback, private juce::ComponentListener
    {
    public:
        MenuClosed (std::unique_ptr<MenuTips> tipsToKeep, juce::Component* openedFor)
            : tips (std::move (tipsToKeep)), target (openedFor)
        {
            if (target != nullptr)
                target->addComponentListener (this);
        }

        ~MenuClosed() override
        {
            if (target != nullptr)
                target->removeComponentListener (this);
        }

        /** The menu's window, once it shows. */
        void watch (juce::Component* menuWindow) { menu = menuWindow; }

        void modalStateFinished (int) override { tips.reset(); }

    private:
        std::unique_ptr<MenuTips> tips;
        juce::Component::SafePointer<juce::Component> target, menu;

        void componentBeingDeleted (juce::Component& c) override
        {
            c.removeComponentListener (this);
            target = nullptr;

            // Escape is how a menu ends itself unanswered: its submenus close with it and no
            // item's action runs.
            if (auto* window = menu.getComponent(); window != nullptr && window->isCurrentlyModal (false))
                window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        }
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
    auto* const openedFor = options.getTargetComponent();

    if (openedFor != nullptr && options.getParentComponent() == nullptr)
    {
        // Placed against the target's area, drawn at the content's scale.
        if (auto& attachment = attachmentFor (*openedFor); &attachment != openedFor)
            options = options.withTargetComponent (&attachment).withTargetScreenArea (options.getTargetScreenArea());

        if (auto* windowTips = findTooltipWindowAround (*openedFor); windowTips != nullptr && hasTipRows (menu))
            tips = std::make_unique<MenuTips> (*windowTips);
    }

    auto* const modalBefore = juce::Component::getCurrentlyModalComponent();
    auto* closed = new MenuClosed (std::move (tips), openedFor);
    menu.setLookAndFeel (&look);
    menu.showMenuAsync (options, closed);

    // The menu's window is the newest modal component once it shows. When it does not show
    // (nothing to show), the framework has deleted the callback already.
    if (auto* window = juce::Component::getCurrentlyModalComponent(); window != nullptr && window != modalBefore)
        closed->watch (window);
}
}  // namespace tola
