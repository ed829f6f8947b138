# Every header of the project is included with the prefix hl/, inside the
# project and out: #include <hl/text/cstring.h>. In the build tree the prefix
# is the folder include/hl, a link to the source root, so the layout of the
# sources is the layout of the includes; installed, the public headers stand
# in <prefix>/include/hl/<folder>/.
set(HL_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${HL_INCLUDE_ROOT})
if(NOT EXISTS ${HL_INCLUDE_ROOT}/hl)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR} ${HL_INCLUDE_ROOT}/hl SYMBOLIC)
endif()

# hl_library(NAME DEPS...) makes the static library of one subsystem folder from
# every source file in it.
function(hl_library name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${HL_INCLUDE_ROOT}>)
    if(ARGN)
        target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
endfunction()

# hl_test(NAME LIBS...) makes one GoogleTest program of every source file in
# tests/<folder>/ and registers its cases with CTest.
function(hl_test name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARGN} hl_test_support GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300)
endfunction()
