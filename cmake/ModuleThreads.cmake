# vesk_guard_module_threads(target): for a plug-in module. Every static destructor of the
# module first stops the module's threads, and every thread its code starts through
# pthread_create (JUCE's detached threads) is recorded so that the module's last moments can wait
# for it to leave (source/processor/ModuleStatics.cpp, ModuleThreads.h).
function(vesk_guard_module_threads target)
    vesk_add_sources(${target} "${PROJECT_SOURCE_DIR}/source/processor/ModuleStatics.cpp")
    target_link_options(${target} PRIVATE "LINKER:--wrap=__cxa_atexit" "LINKER:--wrap=pthread_create")
endfunction()
