# vesk_guard_module_threads(target): for a plug-in module. Every static destructor of the
# module first stops the module's threads, and every thread its code starts through
# pthread_create (JUCE's detached threads) is recorded so that the module's last moments can wait
# for it to leave; JUCE's threads learn of a stop request through their record, in
# threadShouldExit (source/processor/ModuleStatics.cpp, ModuleThreads.h). Should JUCE ever define
# threadShouldExit inline, the wrapper's call to the real one stays unresolved and the link fails.
function(vesk_guard_module_threads target)
    vesk_add_sources(${target} "${PROJECT_SOURCE_DIR}/source/processor/ModuleStatics.cpp")
    target_link_options(${target} PRIVATE "LINKER:--wrap=__cxa_atexit" "LINKER:--wrap=pthread_create"
                        "LINKER:--wrap=_ZNK4juce6Thread16threadShouldExitEv")
endfunction()
