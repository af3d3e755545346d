#include "clap/ClapEditorHost.h"

#include <cmath>
#include <cstring>

namespace tola::clap
{
class ClapEditorHost::Container final : public juce::Component
{
public:
    Container() { setOpaque (true); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void resized() override
    {
        if (auto* child = getChildComponent (0))
            child->setTopLeftPosition (0, 0);
    }
};

ClapEditorHost::ClapEditorHost (juce::AudioProcessor& processorToUse, const clap_host_t& hostToUse)
    : processor (processorToUse), host (hostToUse)
{
    if (host.get_extension != nullptr)
        hostGui = static_cast<const clap_host_gui_t*> (host.get_extension (&host, CLAP_EXT_GUI));
}

ClapEditorHost::~ClapEditorHost()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        editor.reset();  // tells the processor its editor is gone
    }

    container.reset();
}

bool ClapEditorHost::isApiSupported (const juce::AudioProcessor& processor, const char* api, bool isFloating)
{
    return ! isFloating && api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && processor.hasEditor();
}

bool ClapEditorHost::create()
{
    if (editor != nullptr || ! processor.hasEditor())
        return false;

    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return false;

    container = std::make_unique<Container>();
    container->addAndMakeVisible (*editor);
    container->setSize (editor->getWidth(), editor->getHeight());
    editor->addComponentListener (this);
    return true;
}

double ClapEditorHost::scale() const
{
    if (container != nullptr)
        if (auto* peer = container->getPeer())
            return peer->getPlatformScaleFactor();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;

    return 1.0;
}

bool ClapEditorHost::getSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    const auto s = scale();
    width = static_cast<std::uint32_t> (std::lround (editor->getWidth() * s));
    height = static_cast<std::uint32_t> (std::lround (editor->getHeight() * s));
    return true;
}

bool ClapEditorHost::canResize() const { return editor != nullptr && editor->isResizable(); }

bool ClapEditorHost::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    if (! canResize())
        return false;

    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    hints.preserve_aspect_ratio = false;
    hints.aspect_ratio_width = 1;
    hints.aspect_ratio_height = 1;

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto ratio = constrainer->getFixedAspectRatio();
        if (ratio > 0.0)
        {
            hints.preserve_aspect_ratio = true;
            hints.aspect_ratio_width = static_cast<std::uint32_t> (std::lround (ratio * 1000.0));
            hints.aspect_ratio_height = 1000;
        }
    }

    return true;
}

bool ClapEditorHost::adjustSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    if (! canResize())
        return getSize (width, height);

    const auto s = scale();
    auto bounds = juce::Rectangle<int> (static_cast<int> (std::lround (width / s)),
                                        static_cast<int> (std::lround (height / s)));

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto current = editor->getBounds();
        constrainer->checkBounds (bounds, current, juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                                  false, false, true, true);
    }

    width = static_cast<std::uint32_t> (std::lround (bounds.getWidth() * s));
    height = static_cast<std::uint32_t> (std::lround (bounds.getHeight() * s));
    return true;
}

bool ClapEditorHost::setSize (std::uint32_t width, std::uint32_t height)
{
    if (editor == nullptr)
        return false;

    const auto s = scale();
    const auto w = static_cast<int> (std::lround (width / s));
    const auto h = static_cast<int> (std::lround (height / s));

    if (! canResize())
        return w == editor->getWidth() && h == editor->getHeight();

    const juce::ScopedValueSetter<bool> forHost (resizingForHost, true);
    editor->setSize (w, h);
    container->setSize (editor->getWidth(), editor->getHeight());
    return true;
}

bool ClapEditorHost::setParent (const clap_window_t& window)
{
    if (container == nullptr || window.api == nullptr || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0
        || window.x11 == 0)
        return false;

    container->addToDesktop (0, reinterpret_cast<void*> (window.x11));
    return container->isOnDesktop();
}

bool ClapEditorHost::show()
{
    if (container == nullptr)
        return false;

    container->setVisible (true);
    return true;
}

bool ClapEditorHost::hide()
{
    if (container == nullptr)
        return false;

    container->setVisible (false);
    return true;
}

void ClapEditorHost::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized || &component != editor.get() || container == nullptr)
        return;

    container->setSize (editor->getWidth(), editor->getHeight());

    // The editor changed its own size (a scale step, a resize corner): ask the host to follow.
    if (! resizingForHost && hostGui != nullptr && hostGui->request_resize != nullptr)
    {
        std::uint32_t w = 0, h = 0;
        if (getSize (w, h))
            hostGui->request_resize (&host, w, h);
    }
}
} // namespace tola::clap
