# The project's own code builds into static libraries that see JUCE's headers but compile none of
# JUCE's sources; whatever links them (the plug-in, a test) brings JUCE's modules exactly once.
add_library(orv_juce_headers INTERFACE)
target_include_directories(orv_juce_headers INTERFACE "${ORV_JUCE_DIR}/modules")
target_compile_definitions(orv_juce_headers INTERFACE
    ${ORV_JUCE_DEFINITIONS}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1 _NDEBUG=1>)
target_link_libraries(orv_juce_headers INTERFACE juce::juce_recommended_config_flags)

# Adds a static library of every .cpp in the calling folder and its direct sub-folders, or of the
# sources listed after SOURCES, linked to the libraries listed after LINKS. A library links only
# libraries below its own (scripts/check_layers.py keeps it so).
#   orv_add_library(name [SOURCES file...] [LINKS library...])
function(orv_add_library name)
    cmake_parse_arguments(arg "" "" "SOURCES;LINKS" ${ARGN})
    if(arg_SOURCES)
        set(sources ${arg_SOURCES})
    else()
        file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp")
    endif()
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} PUBLIC orv_juce_headers ${arg_LINKS})
        target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    else()
        # A folder of headers only (or none yet).
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE orv_juce_headers ${arg_LINKS})
    endif()
endfunction()

# The JUCE modules the DSP code needs, compiled once, for tests and tools that do not load the plug-in.
add_library(orv_juce_dsp_runtime STATIC)
target_link_libraries(orv_juce_dsp_runtime
    PRIVATE juce::juce_core juce::juce_audio_basics
    PUBLIC orv_juce_headers)
target_compile_definitions(orv_juce_dsp_runtime PRIVATE JUCE_MODULE_AVAILABLE_juce_core=1 JUCE_MODULE_AVAILABLE_juce_audio_basics=1)

# JUCE with its VST3 and VST2 hosting, compiled once for the programs that load the built plug-ins
# as a host does (the renderer, the host tests, the editor-opening benchmark). Like JUCE's own
# shared-code targets, it links the modules privately and hands their settings on to what links it.
add_library(orv_juce_host_runtime STATIC EXCLUDE_FROM_ALL)
target_link_libraries(orv_juce_host_runtime
    PRIVATE juce::juce_audio_processors juce::juce_audio_utils juce::juce_audio_formats juce_vst2_sdk
    PUBLIC juce::juce_recommended_config_flags)
target_compile_definitions(orv_juce_host_runtime PUBLIC
    ${ORV_JUCE_DEFINITIONS}
    JUCE_STANDALONE_APPLICATION=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0)
target_compile_definitions(orv_juce_host_runtime INTERFACE
    $<TARGET_PROPERTY:orv_juce_host_runtime,COMPILE_DEFINITIONS>)
target_include_directories(orv_juce_host_runtime INTERFACE
    $<TARGET_PROPERTY:orv_juce_host_runtime,INCLUDE_DIRECTORIES>)

# The tests' own sources (not the libraries they test) are compiled with light optimisation: most
# of their compile time goes into optimising test bodies, which run once. Source options come last on
# the command line, after the -O3 of the build type and of JUCE's recommended flags.
function(orv_test_sources_optimised_lightly)
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-O1")
    endif()
endfunction()
