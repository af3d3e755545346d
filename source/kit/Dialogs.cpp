#include "Dialogs.h"

#include "CoveredAreaRepaint.h"

#include "services/WebAddress.h"

#include <optional>

namespace tola
{
namespace
{
    const juce::Identifier messageProperty ("dialogMessage");

    /** An alert window that answers "no" and lets go of its look-and-feel when its parent goes
        away: the parent's look usually dies with it, and a question about a closed editor has
        nobody left to answer to. */
    class Dialog final : public juce::AlertWindow, private juce::ComponentListener
    {
    public:
        Dialog (const juce::String& titleText, const juce::String& message, juce::Component* parentToUse, juce::LookAndFeel* look)
            : juce::AlertWindow (titleText, message, juce::MessageBoxIconType::NoIcon, parentToUse), parent (parentToUse)
        {
            getProperties().set (messageProperty, message);

            if (look != nullptr)
                setLookAndFeel (look);

            if (parent != nullptr)
                parent->addComponentListener (this);

            repaintCoveredAreaOnClose (*this);
        }

        ~Dialog() override
        {
            if (parent != nullptr)
                parent->removeComponentListener (this);

            setLookAndFeel (nullptr);
        }

        bool belongsTo (const juce::Component& component) const
        {
            auto* owner = parent.getComponent();
            return owner != nullptr && (owner == &component || component.isParentOf (owner));
        }

        /** Answers 0 and goes now. Not left for the modal manager to delete later: until then
            any change of the default look would lay the window out again around its parent,
            which AlertWindow holds as a plain pointer and which is usually being deleted. */
        void dismiss()
        {
            if (parent != nullptr)
                parent->removeComponentListener (this);

            parent = nullptr;
            setLookAndFeel (nullptr);

            if (isCurrentlyModal (false))
                exitModalState (0);

            delete this;
        }

        /** Shows it where it has been laid out: over its parent. */
        void open (juce::ModalComponentManager::Callback* callback)
        {
            placed = getPosition();
            enterModalState (true, callback, true);
        }

        void paint (juce::Graphics& g) override
        {
            juce::AlertWindow::paint (g);
            placed.reset();  // drawn once: the peer has sent its own bounds out again by now
        }

    private:
        juce::Component::SafePointer<juce::Component> parent;
        std::optional<juce::Point<int>> placed;

        /** A window manager reparents the new window into a frame that it has not moved into
            place yet, and the peer reads the frame's corner as the window's position. The peer
            sends its bounds out again when it first draws, and the manager would then take the
            corner as asked for. Until then, a move that is not ours is put back. */
        void moved() override
        {
            juce::AlertWindow::moved();

            if (placed.has_value() && getPosition() != *placed)
                setTopLeftPosition (*placed);
        }

        void componentBeingDeleted (juce::Component&) override { dismiss(); }
    };

    juce::Array<Dialog*> ourDialogs()
    {
        juce::Array<Dialog*> found;
        auto& manager = *juce::ModalComponentManager::getInstance();

        // The manager lists the most recent first.
        for (int i = manager.getNumModalComponents(); --i >= 0;)
            if (auto* dialog = dynamic_cast<Dialog*> (manager.getModalComponent (i)))
                found.add (dialog);

        return found;
    }

    bool isHostCharacter (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
}  // namespace

bool isMakerDownloadUrl (const juce::String& link, const juce::String& makerHost)
{
    if (! online::isHttpsAddress (link) || makerHost.isEmpty())
        return false;

    // One printable address: no white space, controls or quotes that a launcher could split at.
    for (auto c : link)
        if (c <= ' ' || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == '"' || c == '\'' || c == '\\' || c == '`')
            return false;

    const auto rest = link.substring (8);
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                               .upToFirstOccurrenceOf ("?", false, false)
                               .upToFirstOccurrenceOf ("#", false, false)
                               .toLowerCase();

    for (auto c : authority)
        if (! isHostCharacter (c))
            return false;  // a user name ("@"), a port (":") or anything that is not a plain host

    const auto host = makerHost.toLowerCase();
    return authority == host || authority.endsWith ("." + host);
}

juce::AlertWindow* makeDialog (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title,
                               const juce::String& text)
{
    return new Dialog (title, text, parent, look);
}

namespace
{
    juce::TextEditor* firstField (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && child->isVisible())
                return field;

            if (auto* deeper = firstField (*child))
                return deeper;
        }
        return nullptr;
    }
}  // namespace

void giveKeysToFirstField (juce::Component& window)
{
    auto* field = firstField (window);

    if (field == nullptr)
        return;

    // First in the order of its own row of siblings and of every component around it, so that
    // the window's default focus lands on it whenever the window takes the keys.
    window.setWantsKeyboardFocus (false);
    field->setSelectAllWhenFocused (true);

    for (juce::Component* c = field; c != nullptr && c != &window; c = c->getParentComponent())
        c->setExplicitFocusOrder (1);

    // Already shown and holding the keys itself: they move to the field now.
    if (window.hasKeyboardFocus (true))
        field->grabKeyboardFocus();
}

void openDialog (juce::AlertWindow* dialog, std::function<void (int)> onResult)
{
    jassert (dynamic_cast<Dialog*> (dialog) != nullptr);  // made by makeDialog

    giveKeysToFirstField (*dialog);

    static_cast<Dialog*> (dialog)->open (onResult == nullptr ? nullptr
                                                             : juce::ModalCallbackFunction::create (std::move (onResult)));
}

void showMessageBox (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& text)
{
    auto* dialog = makeDialog (parent, look, title, text);
    dialog->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    openDialog (dialog, nullptr);
}

void askYesNo (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& text,
               const juce::String& yesText, const juce::String& noText, std::function<void()> onYes)
{
    auto* dialog = makeDialog (parent, look, title, text);
    dialog->addButton (yesText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton (noText, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    openDialog (dialog,
                [onYes = std::move (onYes)] (int result)
                {
                    if (result == 1 && onYes != nullptr)
                        onYes();
                });
}

void showUpdateAlert (juce::Component* parent, juce::LookAndFeel* look, const juce::String& alertText,
                      const juce::String& downloadUrl, const juce::String& makerHost, UrlOpener opener)
{
    // Decided once, when the alert is made: only the address the verified feed gave, and only
    // on the maker's own host.
    const bool canDownload = isMakerDownloadUrl (downloadUrl, makerHost);

    auto* dialog = makeDialog (parent, look, "Update available", alertText);

    if (canDownload)
        dialog->addButton ("DOWNLOAD", 1, juce::KeyPress (juce::KeyPress::returnKey));

    dialog->addButton ("LATER", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openDialog (dialog,
                [canDownload, downloadUrl, opener = std::move (opener)] (int result)
                {
                    if (result == 1 && canDownload && opener != nullptr)
                        opener (downloadUrl);
                });
}

void closeDialogsOf (juce::Component& parent)
{
    for (auto* dialog : ourDialogs())
        if (dialog->belongsTo (parent))
            dialog->dismiss();
}

juce::String messageOf (const juce::AlertWindow& dialog) { return dialog.getProperties()[messageProperty].toString(); }

juce::Array<juce::AlertWindow*> openDialogs()
{
    juce::Array<juce::AlertWindow*> result;

    for (auto* dialog : ourDialogs())
        if (dialog->isCurrentlyModal (false))
            result.add (dialog);

    return result;
}
}  // namespace tola
