# Every header of the project is included with the prefix hl/, inside the
# project and out: #include <hl/text/cstring.h> is the file hl/text/cstring.h
# of the source root, and installed, <prefix>/include/hl/text/cstring.h.
set(HL_INCLUDE_ROOT ${PROJECT_SOURCE_DIR})

# hl_library(NAME SOURCES file.cpp... DEPS library...) makes the static
# library of one subsystem folder from the sources it lists.
function(hl_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPS")
    add_library(${name} STATIC ${arg_SOURCES})
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${HL_INCLUDE_ROOT}>)
    if(arg_DEPS)
        target_link_libraries(${name} PUBLIC ${arg_DEPS})
    endif()
endfunction()

# hl_test(NAME SOURCES file.cpp... LIBS library...) makes one GoogleTest
# program of the sources it lists and registers its cases with CTest.
function(hl_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} hl_platform_testing hl_test_support
                                          GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300)
endfunction()
