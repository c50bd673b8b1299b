# One render test: runs orv_render, then either expects it to fail with a given message or checks
# what it wrote with orv_wav_check. Arguments come as -D variables; lists use "|" between items
# because ctest would split on ";".
#   RENDER        the renderer
#   RENDER_ARGS   its arguments
#   EXPECT_ERROR  when set: the render must fail and its stderr match this regular expression
#   EXPECT_STDOUT when set: the render's stdout must match this regular expression
#   CHECK         orv_wav_check; CHECK_FILE the file it reads; CHECK_ARGS its checks
foreach(required RENDER RENDER_ARGS)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "RunRender.cmake needs -D${required}")
    endif()
endforeach()

string(REPLACE "|" ";" render_args "${RENDER_ARGS}")
execute_process(
    COMMAND "${RENDER}" ${render_args}
    RESULT_VARIABLE render_result
    OUTPUT_VARIABLE render_out
    ERROR_VARIABLE render_err)
message(STATUS "orv_render ${render_args}\n${render_out}${render_err}")

if(DEFINED EXPECT_ERROR)
    if(render_result EQUAL 0)
        message(FATAL_ERROR "orv_render succeeded where it should have failed")
    endif()
    if(NOT render_err MATCHES "${EXPECT_ERROR}")
        message(FATAL_ERROR "orv_render failed without saying \"${EXPECT_ERROR}\"")
    endif()
    return()
endif()

if(NOT render_result EQUAL 0)
    message(FATAL_ERROR "orv_render failed with ${render_result}")
endif()

if(DEFINED EXPECT_STDOUT AND NOT render_out MATCHES "${EXPECT_STDOUT}")
    message(FATAL_ERROR "orv_render's output does not match \"${EXPECT_STDOUT}\"")
endif()

if(DEFINED CHECK)
    if(NOT EXISTS "${CHECK_FILE}")
        message(FATAL_ERROR "orv_render wrote no ${CHECK_FILE}")
    endif()
    string(REPLACE "|" ";" check_args "${CHECK_ARGS}")
    execute_process(
        COMMAND "${CHECK}" "${CHECK_FILE}" ${check_args}
        RESULT_VARIABLE check_result
        OUTPUT_VARIABLE check_out
        ERROR_VARIABLE check_err)
    message(STATUS "${check_out}${check_err}")
    if(NOT check_result EQUAL 0)
        message(FATAL_ERROR "the rendered file failed its checks")
    endif()
endif()
