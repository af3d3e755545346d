#pragma once

#include <string>
#include <vector>

namespace vesk::test
{
/** Makes an X protocol error a line on stderr instead of the end of the process. JUCE installs
    its own tolerant handler only in stand-alone applications; a plug-in relies on its host's,
    and every host has one. Without it Xlib's default handler exits on the first error, such
    as a BadWindow from asking about a window that another test process on the same virtual
    display has just destroyed. */
void logXErrorsInsteadOfExiting();

/** Puts Xlib's own default handler back: it prints the error and exits the process, as it
    does in a host that never installs a handler of its own. */
void useXlibDefaultErrorHandler();

/** Records every X protocol error of this process while it lives, in the way a host's handler
    sees them (and logs them, as logXErrorsInsteadOfExiting does); the handler in place before
    comes back after. One at a time. */
class XErrorRecord
{
public:
    XErrorRecord();
    ~XErrorRecord();

    /** Each error as "<error text>, request <major opcode>", in the order they came. */
    std::vector<std::string> errors() const;

    XErrorRecord (const XErrorRecord&) = delete;
    XErrorRecord& operator= (const XErrorRecord&) = delete;

private:
    static int record (void* display, void* event);

    void* previousHandler = nullptr;
    std::vector<std::string> recorded;
};
}  // namespace vesk::test
