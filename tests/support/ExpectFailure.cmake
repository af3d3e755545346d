# cmake -DCOMMAND=<program;args> -DEXPECT=<regex;regex...> -P ExpectFailure.cmake
# Passes when the command fails (exit code not 0) and its output matches every regex.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(result EQUAL 0)
    message(FATAL_ERROR "The command succeeded; it must fail")
endif()
foreach(regex IN LISTS EXPECT)
    if(NOT out MATCHES "${regex}")
        message(FATAL_ERROR "The output lacks \"${regex}\"")
    endif()
endforeach()
