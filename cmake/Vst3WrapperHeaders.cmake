# vesk_mend_vst3_wrapper(target): JUCE 7.0.5's VST3 wrapper copies each input bus's channel map
# (a std::vector) by value in every process call: an allocation on the audio thread. The wrapper
# includes that header with angle brackets, so a copy of it that takes the map by reference, first
# on the module's include path, mends it without changing JUCE. The copy is made at configure time
# in the build tree and made again when JUCE's header changes; another JUCE stops the configure.
function(vesk_mend_vst3_wrapper target)
    set(relative "juce_audio_processors/format_types/juce_VST3Common.h")
    set(original "${JUCE_MODULES_DIR}/${relative}")
    set(folder "${CMAKE_BINARY_DIR}/vst3-wrapper-headers")

    set(line_before "\n            const auto mapping = map[busIndex];\n")
    set(line_after "\n            const auto& mapping = map[busIndex];\n")

    file(READ "${original}" text)
    string(FIND "${text}" "${line_before}" first)
    string(FIND "${text}" "${line_before}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR
            "${original}: the per-block copy of the channel map ('const auto mapping = map[busIndex];') "
            "is not there exactly once. This JUCE differs from 7.0.5: check whether its VST3 wrapper "
            "still allocates in process() and update ${CMAKE_CURRENT_FUNCTION_LIST_FILE}.")
    endif()
    string(REPLACE "${line_before}" "${line_after}" text "${text}")

    # file(READ) drops carriage returns: JUCE's CRLF line ends are put back, and the copy must
    # come out one byte (the '&') longer than JUCE's header.
    file(READ "${original}" start LIMIT 4096 HEX)
    if(start MATCHES "0d0a")
        string(REPLACE "\n" "\r\n" text "${text}")
    endif()

    # Written only when it changes, so a new configure does not rebuild the wrapper.
    set(copy "${folder}/${relative}")
    set(current "")
    if(EXISTS "${copy}")
        file(READ "${copy}" current HEX)
    endif()
    string(HEX "${text}" wanted)
    if(NOT current STREQUAL wanted)
        file(WRITE "${copy}" "${text}")
    endif()

    file(SIZE "${original}" original_size)
    file(SIZE "${copy}" copy_size)
    math(EXPR expected_size "${original_size} + 1")
    if(NOT copy_size EQUAL expected_size)
        message(FATAL_ERROR "${copy}: ${copy_size} bytes, expected ${expected_size}: the copy of ${original} is not exact")
    endif()

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    target_include_directories(${target} BEFORE PRIVATE "${folder}")
endfunction()
