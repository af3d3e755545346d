# Warnings as errors on our own files only; JUCE's headers are treated as system
# headers so that their warnings (GCC 12's -Wdangling-pointer among them) stay out.
set(VESK_WARNING_FLAGS
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wunused -Woverloaded-virtual
    -Wno-missing-field-initializers
    -isystem "${JUCE_MODULES_DIR}")
# The fuzz build (clang) hunts crashes: warnings that only clang gives are not errors there.
if(NOT VESK_BUILD_FUZZERS)
    list(APPEND VESK_WARNING_FLAGS -Werror)
endif()

# Adds files to a target and gives them our warning flags (not the JUCE module sources).
function(vesk_add_sources target)
    set(files ${ARGN})
    target_sources(${target} PRIVATE ${files})
    foreach(f IN LISTS files)
        if(f MATCHES "\\.(cpp|cc|c)$")
            set_property(SOURCE ${f} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${VESK_WARNING_FLAGS})
        endif()
    endforeach()
endfunction()

if(VESK_WITH_ADDRESS_SANITIZER)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
if(VESK_WITH_THREAD_SANITIZER)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# A missing library must fail the build, not the host's load.
add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-Wl,--no-undefined>"
                 "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>:-Wl,--no-undefined>")
