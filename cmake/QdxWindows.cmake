# Cross build for Windows: GoogleTest from Debian's sources, test executables run
# under Wine in a private prefix inside this build tree.
if(MSVC)
    add_compile_options(/W4 /utf-8)
else()
    add_compile_options(-Wall -Wextra -Werror=return-type)
endif()
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

set(QDX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${QDX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# Which Wine loader runs this build's executables.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QDX_WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "Wine loader for this build")
else()
    set(QDX_WINE_LOADER /usr/lib/wine/wine CACHE FILEPATH "Wine loader for this build")
endif()

# 32-bit Wine needs the host to run 32-bit Linux code; some virtual machines cannot.
# Without it this build is still made and checked statically, but nothing of it runs.
execute_process(COMMAND ${QDX_WINE_LOADER} --version
                RESULT_VARIABLE _qdx_wine_rc OUTPUT_QUIET ERROR_QUIET)
if(_qdx_wine_rc EQUAL 0)
    set(QDX_CAN_RUN_WINE ON)
else()
    set(QDX_CAN_RUN_WINE OFF)
    message(WARNING "${QDX_WINE_LOADER} cannot run on this machine: the Windows tests of this "
                    "build are not registered (static checks still are).")
endif()

set(QDX_HARNESS_DIR ${CMAKE_BINARY_DIR}/wine-harness)
set(QDX_HARNESS_SCRIPT ${CMAKE_SOURCE_DIR}/tests/harness/harness.sh)
configure_file(${CMAKE_SOURCE_DIR}/tests/harness/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

if(QDX_CAN_RUN_WINE)
    add_test(NAME harness.up COMMAND ${QDX_HARNESS_SCRIPT} up ${QDX_HARNESS_DIR} ${QDX_WINE_LOADER})
    add_test(NAME harness.down COMMAND ${QDX_HARNESS_SCRIPT} down ${QDX_HARNESS_DIR} ${QDX_WINE_LOADER})
    # Making the prefix takes ~15 s; starting the rest, ~2 s.
    set_tests_properties(harness.up PROPERTIES FIXTURES_SETUP wine LABELS harness TIMEOUT 300)
    set_tests_properties(harness.down PROPERTIES FIXTURES_CLEANUP wine LABELS harness)
endif()

# Marks tests as needing the Wine harness. Tests that start the program or the
# simulated adaptor share one adaptor and one single-instance lock, so they take
# the "adaptor" resource lock and never run side by side.
function(qdx_wine_test_properties)
    cmake_parse_arguments(ARG "ADAPTOR" "" "TESTS;LABELS" ${ARGN})
    if(NOT ARG_TESTS)
        return()
    endif()
    # The label list stays one quoted value: unquoted, its parts would become
    # property names.
    set_tests_properties(${ARG_TESTS} PROPERTIES FIXTURES_REQUIRED wine LABELS "wine;${ARG_LABELS}")
    if(ARG_ADAPTOR)
        set_tests_properties(${ARG_TESTS} PROPERTIES RESOURCE_LOCK adaptor)
    endif()
endfunction()

# Registers every TEST of a cross-built GoogleTest executable as its own CTest test,
# run under Wine. Usage: qdx_add_wine_gtest(target [ADAPTOR] [LABELS l...])
function(qdx_add_wine_gtest target)
    cmake_parse_arguments(ARG "ADAPTOR" "TIMEOUT" "LABELS" ${ARGN})
    if(NOT QDX_CAN_RUN_WINE)
        return()
    endif()
    get_target_property(srcs ${target} SOURCES)
    gtest_add_tests(TARGET ${target} SOURCES ${srcs} TEST_LIST added)
    if(NOT added)
        message(WARNING "${target}: no TEST found in its sources")
        return()
    endif()
    if(ARG_ADAPTOR)
        qdx_wine_test_properties(TESTS ${added} ADAPTOR LABELS ${ARG_LABELS})
    else()
        qdx_wine_test_properties(TESTS ${added} LABELS ${ARG_LABELS})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${added} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
