#include "services/HttpRequest.h"

#include <juce_core/juce_core.h>

namespace tola::online
{
namespace
{
constexpr int redirectLimit = 5;
constexpr int readChunkBytes = 4096;

/** Cancels a transfer when the thread running it is asked to stop, so that a stop never waits
    for a slow server. Registered for the transfer's lifetime only. */
class CancelOnExitSignal : private juce::Thread::Listener
{
public:
    explicit CancelOnExitSignal (juce::WebInputStream& s)
        : stream (s), thread (juce::Thread::getCurrentThread())
    {
        if (thread != nullptr)
            thread->addListener (this);
    }

    ~CancelOnExitSignal() override
    {
        // Removing waits for a signal that is being delivered, so the stream outlives it.
        if (thread != nullptr)
            thread->removeListener (this);
    }

    CancelOnExitSignal (const CancelOnExitSignal&) = delete;
    CancelOnExitSignal& operator= (const CancelOnExitSignal&) = delete;

private:
    void exitSignalSent() override { stream.cancel(); }

    juce::WebInputStream& stream;
    juce::Thread* const thread;
};
} // namespace

juce::String userAgent()
{
    return juce::String ("VESK/") + JucePlugin_VersionString + " (" + juce::SystemStats::getOperatingSystemName() + ")";
}

juce::String httpRequest (const juce::URL& address, const juce::String& body, int connectionTimeoutMs)
{
    const bool post = body.isNotEmpty();
    const auto url = post ? address.withPOSTData (juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()))
                          : address;

    auto headers = "User-Agent: " + userAgent();
    if (post)
        headers << "\r\nContent-Type: application/json";

    juce::WebInputStream stream (url, post);
    stream.withExtraHeaders (headers)
        .withConnectionTimeout (connectionTimeoutMs)
        .withNumRedirectsToFollow (redirectLimit);

    const CancelOnExitSignal cancelOnExit (stream);

    if (juce::Thread::currentThreadShouldExit() || ! stream.connect (nullptr))
        return {};

    // 0 means the transport reported no status; an open stream then counts as success.
    if (const auto status = stream.getStatusCode(); status != 0 && status != 200)
        return {};

    if (stream.getTotalLength() > responseBodyLimit)
        return {};

    juce::MemoryBlock data;
    char chunk[readChunkBytes];

    for (;;)
    {
        if (juce::Thread::currentThreadShouldExit())
            return {};

        const auto n = stream.read (chunk, (int) sizeof (chunk));
        if (n <= 0)
            break;

        if (data.getSize() + (size_t) n > (size_t) responseBodyLimit)
            return {};

        data.append (chunk, (size_t) n);
    }

    if (stream.isError() || juce::Thread::currentThreadShouldExit())
        return {};

    // As readEntireStreamAsString reads it: UTF-8 unless a byte-order mark says otherwise.
    return juce::String::createStringFromData (data.getData(), (int) data.getSize());
}
} // namespace tola::online
