/*
 * Hosts the plug-in's JUCE editor inside a CLAP host's X11 window and answers the host's GUI
 * calls. create builds the editor inside an opaque black Container, setParent places that
 * container on the host's window, and show and hide toggle it. Sizes cross to the host in host
 * pixels: getSize, adjustSize and setSize multiply or divide editor sizes by scale(), which is the
 * host's set_scale value or else the window's own scale. applyHostScale keeps the editor's
 * transform and the container's size in step after each scale or size change. The resizingForHost
 * flag lets componentMovedOrResized tell host-driven resizes from the editor's own, so only the
 * editor's own reach the host through request_resize.
 */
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
        // Only the first child is placed; it stays at the container's origin whatever size the
        // container takes.
        if (auto* child = getChildComponent (0))
            child->setTopLeftPosition (0, 0);
    }
};

ClapEditorHost::ClapEditorHost (juce::AudioProcessor& processorToUse, const clap_host_t& hostToUse)
    : processor (processorToUse), host (hostToUse)
{
    // hostGui stays null when the host gives no GUI extension; the editor's own resizes are then
    // never passed on.
    if (host.get_extension != nullptr)
        hostGui = static_cast<const clap_host_gui_t*> (host.get_extension (&host, CLAP_EXT_GUI));
}

ClapEditorHost::~ClapEditorHost()
{
    if (editor != nullptr)
    {
        // The listener comes off before the editor is deleted, so no callback reaches this object
        // during teardown.
        editor->removeComponentListener (this);
        processor.editorBeingDeleted (editor.get());  // as a host wrapper must, before deleting it
        editor.reset();
    }

    // The container goes after its child editor is already gone.
    container.reset();
}

bool ClapEditorHost::isApiSupported (const juce::AudioProcessor& processor, const char* api, bool isFloating)
{
    // Only embedded X11 windows are offered, and only when the processor has an editor.
    return ! isFloating && api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && processor.hasEditor();
}

bool ClapEditorHost::create()
{
    // A second create fails while an editor exists.
    if (editor != nullptr || ! processor.hasEditor())
        return false;

    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return false;

    container = std::make_unique<Container>();
    container->addAndMakeVisible (*editor);
    // The container starts at the editor's unscaled size; applyHostScale then resizes it to the
    // transformed bounds.
    container->setSize (editor->getWidth(), editor->getHeight());
    editor->addComponentListener (this);
    applyHostScale();
    return true;
}

double ClapEditorHost::windowScale() const
{
    // Once on the desktop, the peer's scale wins; before that, the primary display's; 1.0 when
    // neither exists.
    if (container != nullptr)
        if (auto* peer = container->getPeer())
            return peer->getPlatformScaleFactor();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;

    return 1.0;
}

// Example: after set_scale (2.0), a 1000 x 369 editor is reported to the host as 2000 x 738.
double ClapEditorHost::scale() const { return hostScale.value_or (windowScale()); }

void ClapEditorHost::applyHostScale()
{
    if (editor == nullptr || container == nullptr)
        return;

    // JUCE already draws the window at its own scale; the editor takes the rest of the host's
    // as a transform, as JUCE's VST3 wrapper applies a host's content scale.
    const auto factor = hostScale.has_value() ? (float) (*hostScale / windowScale()) : 1.0f;
    // Example: host scale 2.0 on a window JUCE already draws at 1.25 gives a factor of 1.6. The
    // flag keeps the resize this causes from going back to the host.
    if (! juce::approximatelyEqual (editor->getTransform().mat00, factor))
    {
        const juce::ScopedValueSetter<bool> forHost (resizingForHost, true);
        editor->setScaleFactor (factor);
    }

    // The container takes the editor's bounds after the transform: 1000 x 369 at factor 1.6
    // becomes 1600 x 590.
    const auto area = container->getLocalArea (editor.get(), editor->getLocalBounds().toFloat());
    container->setSize (juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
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

std::pair<std::uint32_t, std::uint32_t> ClapEditorHost::aspectRatioTerms (double ratio)
{
    // Zero, negative, NaN and infinite ratios give 1 : 1.
    if (! (ratio > 0.0) || ! std::isfinite (ratio))
        return { 1, 1 };

    // Continued fraction convergents, stopping at the first that gives the ratio to 1e-9 or
    // when the terms would grow past 100000.
    std::uint64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    auto x = ratio;
    for (int i = 0; i < 32; ++i)
    {
        // Example: 1000 / 369 runs through 2/1, 3/1, 8/3, 19/7, 84/31, 187/69 and 271/100 and ends
        // at 1000 : 369.
        const auto a = static_cast<std::uint64_t> (std::floor (x));
        const auto h2 = a * h1 + h0, k2 = a * k1 + k0;
        if (h2 > 100000 || k2 > 100000)
            break;

        h0 = h1, h1 = h2, k0 = k1, k1 = k2;
        // The second test stops when the remainder is gone, before dividing by it.
        if (std::abs ((double) h1 / (double) k1 - ratio) < 1.0e-9 * ratio || x - (double) a < 1.0e-12)
            break;
        x = 1.0 / (x - (double) a);
    }

    // Reached when the first term already passes the limit (a ratio of 200000 gives 200000000 :
    // 1000), so the ratio is sent in thousandths.
    if (h1 == 0 || k1 == 0)
        return { static_cast<std::uint32_t> (std::lround (ratio * 1000.0)), 1000 };

    return { static_cast<std::uint32_t> (h1), static_cast<std::uint32_t> (k1) };
}

bool ClapEditorHost::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    if (! canResize())
        return false;

    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    // Without a constrainer or a fixed ratio the hints stay free in both directions at 1 : 1.
    hints.preserve_aspect_ratio = false;
    hints.aspect_ratio_width = 1;
    hints.aspect_ratio_height = 1;

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto ratio = constrainer->getFixedAspectRatio();
        if (ratio > 0.0)
        {
            const auto [w, h] = aspectRatioTerms (ratio);
            hints.preserve_aspect_ratio = true;
            hints.aspect_ratio_width = w;
            hints.aspect_ratio_height = h;
        }
    }

    return true;
}

juce::Rectangle<int> ClapEditorHost::constrainedEditorSize (double width, double height) const
{
    auto* constrainer = editor->getConstrainer();
    if (constrainer == nullptr)
        return { juce::roundToInt (width), juce::roundToInt (height) };

    // The limits first, then the aspect ratio by shrinking the side that is too long, within
    // the limits again (as JUCE's VST3 wrapper answers a host's size check).
    const auto minW = (double) constrainer->getMinimumWidth(), maxW = (double) constrainer->getMaximumWidth();
    const auto minH = (double) constrainer->getMinimumHeight(), maxH = (double) constrainer->getMaximumHeight();
    auto w = juce::jlimit (minW, maxW, width);
    auto h = juce::jlimit (minH, maxH, height);

    if (const auto ratio = constrainer->getFixedAspectRatio(); ratio > 0.0)
    {
        // Example, with limits that allow both: ratio 1000 : 369 and a request of 1200 x 400 is
        // too wide (3 > 2.71), so the width shrinks to about 1084.
        if (w / h > ratio)
        {
            w = h * ratio;
            if (w > maxW || w < minW)
            {
                w = juce::jlimit (minW, maxW, w);
                h = w / ratio;
            }
        }
        else
        {
            h = w / ratio;
            if (h > maxH || h < minH)
            {
                h = juce::jlimit (minH, maxH, h);
                w = h * ratio;
            }
        }
    }

    // At a corner of the limits the ratio cannot be exact in whole pixels (750 x 277 is not
    // 1000 : 369): the corner itself is the answer, not a pixel beside it.
    for (const auto& corner : { juce::Point<double> (minW, minH), juce::Point<double> (maxW, maxH) })
        if (std::abs (w - corner.x) < 1.0 && std::abs (h - corner.y) < 1.0)
            return { juce::roundToInt (corner.x), juce::roundToInt (corner.y) };

    return { juce::roundToInt (w), juce::roundToInt (h) };
}

bool ClapEditorHost::adjustSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    // A fixed-size editor answers every request with its current size.
    if (! canResize())
        return getSize (width, height);

    const auto s = scale();
    // Host pixels are turned into editor units, constrained, then scaled back: at scale 2 a
    // request of 2000 x 738 checks 1000 x 369.
    const auto size = constrainedEditorSize (width / s, height / s);
    width = static_cast<std::uint32_t> (std::lround (size.getWidth() * s));
    height = static_cast<std::uint32_t> (std::lround (size.getHeight() * s));
    return true;
}

bool ClapEditorHost::setSize (std::uint32_t width, std::uint32_t height)
{
    if (editor == nullptr)
        return false;

    const auto s = scale();

    // A fixed-size editor accepts only a size that equals its own after scaling; nothing is
    // resized.
    if (! canResize())
        return static_cast<int> (std::lround (width / s)) == editor->getWidth()
               && static_cast<int> (std::lround (height / s)) == editor->getHeight();

    // A host that skipped adjust_size still gets a size the editor allows.
    const auto size = constrainedEditorSize (width / s, height / s);
    // Set while the editor resizes so componentMovedOrResized sends no request_resize back.
    const juce::ScopedValueSetter<bool> forHost (resizingForHost, true);
    editor->setSize (size.getWidth(), size.getHeight());
    applyHostScale();
    return true;
}

bool ClapEditorHost::setParent (const clap_window_t& window)
{
    // Fails before create, for any API but X11, and for a zero window id.
    if (container == nullptr || window.api == nullptr || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0 || window.x11 == 0)
        return false;

    // The X11 id is given as the native parent; success is judged by whether the container reached
    // the desktop.
    container->addToDesktop (0, reinterpret_cast<void*> (window.x11));
    applyHostScale();  // the window's own scale is known now
    return container->isOnDesktop();
}

bool ClapEditorHost::setScale (double newScale)
{
    // Accepts scales above zero up to 16; on refusal the previous host scale stays.
    if (! std::isfinite (newScale) || newScale <= 0.0 || newScale > 16.0)
        return false;

    hostScale = newScale;
    applyHostScale();
    return true;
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
    // Moves and other components are ignored.
    if (! wasResized || &component != editor.get() || container == nullptr)
        return;

    // The container follows the editor first, so the size sent to the host is the new one.
    applyHostScale();

    // The editor changed its own size (a scale step, a resize corner): ask the host to follow.
    if (! resizingForHost && hostGui != nullptr && hostGui->request_resize != nullptr)
    {
        std::uint32_t w = 0, h = 0;
        if (getSize (w, h))
            hostGui->request_resize (&host, w, h);
    }
}
}  // namespace tola::clap
