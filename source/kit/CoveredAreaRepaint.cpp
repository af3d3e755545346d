#include "CoveredAreaRepaint.h"

namespace tola
{
namespace
{
    /** Repaints the window's screen area in every other window of this process. The repaints
        only mark the areas: they are drawn on the next frame, after the closed window is gone. */
    void repaintBeneath (juce::Component& window)
    {
        if (! window.isOnDesktop())
            return;  // a child window: JUCE repaints its parent itself

        const auto area = window.getScreenBounds().expanded (1);

        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            if (peer == nullptr || &peer->getComponent() == &window)
                continue;

            auto& beneath = peer->getComponent();
            const auto local = beneath.getLocalArea (nullptr, area).getIntersection (beneath.getLocalBounds());

            if (! local.isEmpty())
                beneath.repaint (local);
        }
    }

    /** Listens to one window until it is deleted, then deletes itself. */
    class CoveredAreaRepainter final : private juce::ComponentListener
    {
    public:
        explicit CoveredAreaRepainter (juce::Component& window) { window.addComponentListener (this); }

    private:
        void componentVisibilityChanged (juce::Component& window) override
        {
            if (! window.isVisible())
                repaintBeneath (window);
        }

        void componentBeingDeleted (juce::Component& window) override
        {
            // A picked menu row or a dismissed dialog goes without being hidden first.
            if (window.isVisible())
                repaintBeneath (window);

            window.removeComponentListener (this);
            delete this;
        }
    };
}  // namespace

void repaintCoveredAreaOnClose (juce::Component& window)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    new CoveredAreaRepainter (window);  // deletes itself with the window
}
}  // namespace tola
