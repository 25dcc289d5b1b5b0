# The JUCE modules the hub calls, compiled once into one static library that the
# application, the tests and the tools share. Modules are linked PRIVATE so their
# sources are not pulled into every consumer; only include folders and
# definitions are re-exported.
set(orvik_juce_modules juce_core juce_events juce_data_structures juce_graphics juce_gui_basics)

add_library(orvik_juce STATIC)
# Modal loops stay allowed so tests can pump the message queue (runDispatchLoopUntil);
# the hub itself never runs one.
set(orvik_juce_config
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_WEB_BROWSER=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

foreach(module IN LISTS orvik_juce_modules)
    target_link_libraries(orvik_juce PRIVATE juce::${module})
    target_include_directories(orvik_juce INTERFACE $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(orvik_juce INTERFACE $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()

target_compile_definitions(orvik_juce PUBLIC ${orvik_juce_config})
target_link_libraries(orvik_juce
    PRIVATE juce::juce_recommended_config_flags
    PUBLIC juce::pkgconfig_JUCE_CURL_LINUX_DEPS juce::pkgconfig_juce_graphics_LINUX_DEPS
           png jpeg z rt dl pthread)

# JUCE copies zero bytes from null pointers (an empty MemoryBlock assigned to another),
# which UBSan's nonnull check rejects; our own code keeps the check.
if(ORVIK_SANITIZE STREQUAL "address")
    target_compile_options(orvik_juce PRIVATE -fno-sanitize=nonnull-attribute)
endif()
