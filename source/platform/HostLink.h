#pragma once

namespace kelvor
{
/** What the platform asks the plug-in about its host beyond what juce::AudioProcessor tells:
    whether a call may reach the host from where it is made. The processor answers, from any
    thread. */
class HostLink
{
public:
    virtual ~HostLink() = default;

    /** Whether the host still takes calls that the module's own message thread makes. */
    virtual bool isHostLinkOpen() const noexcept = 0;

    /** On JUCE's message thread: whether work there may reach the host. */
    virtual bool mayReachHostFromMessageThread() const noexcept = 0;

    /** Whether updateHostDisplay on the calling thread reaches the host on a thread that the
        host calls us on. */
    virtual bool mayUpdateHostDisplayHere() const noexcept = 0;
};
}  // namespace kelvor
