#pragma once

/** The threads of a plug-in module, seen from its two edges: its statics and its unload.

    A host may end the process with instances alive (exit, without destroy or deinit): exit()
    then destroys the module's statics while its threads still run, and a message thread that
    paints an editor meets destroyed objects. A host may also unload the module right after
    it let go of the last instance: JUCE detaches its threads, and its stopThread returns
    while the thread is still on its way out through the module's code.

    Both modules are linked so that every static destructor of theirs first calls
    stopThreadsBeforeStatics, and every thread their code starts through pthread_create (all
    of JUCE's) is recorded (ModuleStatics.cpp). */
namespace tola::module
{
/** Longest wait for the module's recorded threads once they were asked to stop, and for the
    module's own message thread. Each looks at its request within its own bound: JUCE's timer
    thread at least every 300 ms, a message thread once the message it runs has returned. Only a
    thread stuck for longer (in a host call that waits for the caller, say) outlasts this; it is
    then left running, never killed, and the module is kept loaded for it while that can still
    be arranged (keepModuleLoaded). */
inline constexpr int threadStopLimitMs = 2000;

/** Stops every thread that runs the module's code on its own: the module's own message thread
    for a CLAP host that drives no loop (joined, or left where it stands when it cannot be
    joined from here or does not end within threadStopLimitMs), JUCE's threads (its timer
    thread, the VST3 wrapper's message thread; asked through their records, and waited for as
    a join would), the online job thread and the threads whose stoppers were added (the panel
    image decoders, the font warm-up). Runs once, before the first of the module's statics is
    destroyed: at exit, or when the module is unloaded. */
void stopThreadsBeforeStatics();

/** Asks every recorded thread of this process that runs to stop, through its record alone (no
    call reaches a thread's object, which its owner may already have deleted while the thread
    leaves): JUCE's threads see it the next time they ask threadShouldExit of themselves
    (ModuleStatics.cpp). Not the calling thread, nor JUCE's message thread while the calling
    thread holds the message manager's lock (it waits in JUCE's lock for the caller). */
void askRecordedThreadsToStop();

/** On a recorded thread: whether its record was asked to stop, when the thread's routine was
    started with this object (a JUCE thread asking about itself); false otherwise. From then on
    the thread counts as one that looks at its requests, and waitForFinishedThreads waits for
    it once it is asked. */
bool isAskedToStop (const void* threadObject) noexcept;

/** Keeps the module's code mapped for the life of the process, for a thread left running. Too
    late once the module's unload has begun (its statics are being destroyed): then nothing can. */
void keepModuleLoaded();

/** Sets how the module's own message thread is stopped; stopThreadsBeforeStatics calls it
    first. The function joins the thread, or leaves it where it stands when the calling thread
    is that thread or holds the message manager's lock (it then waits for the caller). */
void setMessageThreadStopper (void (*stop)());

/** Adds how to stop threads that the module's code starts as std::threads (the C++ library
    starts them, so they are not recorded): while JUCE still runs, stopThreadsBeforeStatics
    calls each after the online job, in the order added. A stopper joins what it stops and does
    nothing when nothing runs; whoever starts such threads also stops them when the last
    instance goes. Adding one again changes nothing. Any thread. */
void addThreadStopper (void (*stop)());

/** Waits until the recorded threads that have ended, or were asked to end and look at their
    requests, have left the process, as a join would (a thread's task leaves /proc/self/task
    only once it runs no code any more). Once JUCE has shut down (no message manager), every
    recorded thread has been asked to stop and each one is waited for; before, threads that
    still run are left alone. Gives up after limitMs, keeping the module loaded, and then
    returns false. The module's last moments call it: clap_entry's deinit, the unload. */
bool waitForFinishedThreads (int limitMs = threadStopLimitMs);

/** Whether the calling process is the one that loaded the module: false in a child that a host
    forked, which has only the thread that forked. The other threads' objects and records there
    are copies, and so are the locks they held, so neither stopThreadsBeforeStatics nor
    waitForFinishedThreads waits for or joins them, and the module's statics are left as they
    are when such a child ends (ModuleStatics.cpp). Any thread. */
bool isModuleProcess() noexcept;

//==============================================================================
/** A thread start on its way to pthread_create, recorded; see runRecordedThread. */
struct RecordedStart;

/** Records a thread about to be started with this routine and argument; nullptr when it
    cannot be recorded (then it is started as it is). */
RecordedStart* recordThreadStart (void* (*routine) (void*), void* argument) noexcept;

/** The start routine to hand pthread_create with the record: it runs the thread's own
    routine and notes when it has returned. */
void* runRecordedThread (void* start);

/** Forgets a record whose thread could not be started. */
void forgetThreadStart (RecordedStart* start) noexcept;
}  // namespace tola::module
