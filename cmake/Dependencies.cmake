# Third-party sources live in a cache outside the tree; cmake/fetch-deps.sh fetches and pins them.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# A build folder configured before a dependency joined the script lacks its path, and one configured
# before the script or a patch it applies last changed lacks its fixes to the cached sources: run it
# again (a patch changed without its pin in the script then stops the build at the pin).
file(GLOB orv_deps_patches "${CMAKE_CURRENT_LIST_DIR}/patches/*.patch")
set(orv_deps_recipe "")
foreach(file IN ITEMS "${CMAKE_CURRENT_LIST_DIR}/fetch-deps.sh" ${orv_deps_patches})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    file(SHA256 "${file}" orv_file_hash)
    string(APPEND orv_deps_recipe "${orv_file_hash}")
endforeach()
if(NOT ORV_JUCE_DIR OR NOT ORV_CLAP_INCLUDE_DIR OR NOT ORV_DEPS_RECIPE STREQUAL orv_deps_recipe)
    execute_process(
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/fetch-deps.sh"
        OUTPUT_VARIABLE orv_deps_file
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE orv_deps_result)
    if(NOT orv_deps_result EQUAL 0)
        message(FATAL_ERROR "cmake/fetch-deps.sh failed")
    endif()
    include("${orv_deps_file}")
    set(ORV_DEPS_RECIPE "${orv_deps_recipe}" CACHE INTERNAL "")
endif()

# JUCE's own tools (juceaide) are built as part of this configure step, in a build folder that
# belongs to one JUCE source folder: when a patch moves JUCE elsewhere, that folder starts afresh.
if(DEFINED ORV_JUCE_BUILT_FROM AND NOT ORV_JUCE_BUILT_FROM STREQUAL ORV_JUCE_DIR)
    file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce")
endif()
set(ORV_JUCE_BUILT_FROM "${ORV_JUCE_DIR}" CACHE INTERNAL "")
add_subdirectory("${ORV_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
juce_set_vst2_sdk_path("${ORV_VST2_SDK_DIR}")

# One set of JUCE settings for every target that sees JUCE headers, so all objects agree.
set(ORV_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# A VST3 host's state stream is read no further than this and one byte more: the largest state the
# processor takes (a preset's 4 MB document in the framework's wrapper of nine bytes), with room
# for the VST2 bank the wrapper writes around it and the wrapper's own section after it.
math(EXPR ORV_VST3_MAX_STATE_BYTES "4 * 1024 * 1024 + 9 + 64 * 1024")
