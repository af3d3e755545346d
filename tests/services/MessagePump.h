#pragma once

namespace vesk::test
{
/** Delivers every message already posted to the message thread (callAsync calls, change
    messages and what they post in turn), then returns; never waits for new ones. Call it on the
    message thread. */
void dispatchPendingMessages();
}  // namespace vesk::test
