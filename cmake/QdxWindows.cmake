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

# Which Wine loader runs this build's executables. A 32-bit build takes the native
# loader where the machine runs 32-bit code, else the loader folder that
# scripts/qemu-wine32.sh makes (the i386 loader through qemu-user).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QDX_WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "Wine loader for this build")
    set(_qdx_candidates ${QDX_WINE_LOADER})
else()
    set(QDX_WINE_LOADER /usr/lib/wine/wine CACHE FILEPATH "Wine loader for this build")
    set(QDX_WINE32_QEMU_DIR ${CMAKE_SOURCE_DIR}/build/wine32-qemu CACHE PATH
        "Loader folder running 32-bit Wine through qemu-user (scripts/qemu-wine32.sh)")
    set(_qdx_candidates ${QDX_WINE_LOADER} ${QDX_WINE32_QEMU_DIR}/lib/wine/wine)
endif()

# 32-bit Wine needs the host to run 32-bit Linux code, natively or through qemu-user.
# Without either this build is still made and checked statically, and each of its Wine
# test groups is registered as one test that reports itself skipped. 64-bit Wine is
# required: without it each group is registered as one failing test.
set(QDX_WINE_ASSUME_UNRUNNABLE OFF CACHE BOOL
    "Treat this build's Wine loader as unable to run (to see how the tests report it)")
set(QDX_CAN_RUN_WINE OFF)
set(_qdx_wine_why "")
foreach(_qdx_candidate IN LISTS _qdx_candidates)
    if(QDX_WINE_ASSUME_UNRUNNABLE)
        set(_qdx_wine_rc "assumed unrunnable")
    elseif(NOT EXISTS ${_qdx_candidate})
        set(_qdx_wine_rc "missing")
    else()
        execute_process(COMMAND ${_qdx_candidate} --version
                        RESULT_VARIABLE _qdx_wine_rc OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(_qdx_wine_rc EQUAL 0)
        set(QDX_CAN_RUN_WINE ON)
        set(QDX_WINE_RUN_LOADER ${_qdx_candidate})
        break()
    endif()
    string(APPEND _qdx_wine_why "${_qdx_candidate} cannot run (${_qdx_wine_rc}); ")
endforeach()
if(NOT QDX_CAN_RUN_WINE)
    set(QDX_WINE_RUN_LOADER ${QDX_WINE_LOADER})
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        message(WARNING "${_qdx_wine_why}every Windows test group of this build is registered "
                        "as a failing test.")
    else()
        message(WARNING "${_qdx_wine_why}32-bit Wine needs a machine that runs 32-bit Linux "
                        "code or qemu-user (scripts/qemu-wine32.sh); every Windows test group of "
                        "this build is registered as a skipped test (static checks still run).")
    endif()
endif()
# The loader folder also holds the wineserver that goes with it (harness.sh makes the
# prefix with the wine64 beside the loader, so that its 32-bit children run through
# the same folder).
get_filename_component(_qdx_wine_bin ${QDX_WINE_RUN_LOADER} DIRECTORY)
set(QDX_WINESERVER ${_qdx_wine_bin}/wineserver64)
if(QDX_WINE_RUN_LOADER STREQUAL "${QDX_WINE32_QEMU_DIR}/lib/wine/wine")
    # Every process starts ~0.3 s later and runs its 32-bit code several times
    # slower: CTest's limits for this build are this many times longer.
    set(QDX_WINE_TIME_SCALE 3)
    message(STATUS "32-bit Wine runs through qemu-user: ${QDX_WINE_RUN_LOADER}")
else()
    set(QDX_WINE_TIME_SCALE 1)
endif()

set(QDX_HARNESS_DIR ${CMAKE_BINARY_DIR}/wine-harness)
set(QDX_HARNESS_SCRIPT ${CMAKE_SOURCE_DIR}/tests/harness/harness.sh)
configure_file(${CMAKE_SOURCE_DIR}/tests/harness/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# Holds the harness's Wine desktop open between tests (see the source).
add_executable(qdx_desktop_keeper ${CMAKE_SOURCE_DIR}/tests/harness/desktop_keeper.cpp)
target_link_libraries(qdx_desktop_keeper PRIVATE user32)
set_target_properties(qdx_desktop_keeper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(QDX_CAN_RUN_WINE)
    add_test(NAME harness.up COMMAND ${QDX_HARNESS_SCRIPT} up ${QDX_HARNESS_DIR} ${QDX_WINE_RUN_LOADER}
                                     $<TARGET_FILE:qdx_desktop_keeper>)
    add_test(NAME harness.down COMMAND ${QDX_HARNESS_SCRIPT} down ${QDX_HARNESS_DIR} ${QDX_WINE_RUN_LOADER})
    # Making the prefix takes ~15 s (~40 s through qemu); starting the rest, ~2 s.
    math(EXPR _qdx_up_timeout "300 * ${QDX_WINE_TIME_SCALE}")
    set_tests_properties(harness.up PROPERTIES FIXTURES_SETUP wine LABELS harness TIMEOUT ${_qdx_up_timeout}
                                               RESOURCE_LOCK desktop)
    set_tests_properties(harness.down PROPERTIES FIXTURES_CLEANUP wine LABELS harness
                                                 RESOURCE_LOCK desktop)
    # A harness start that fails half-way leaves nothing running (stand-in Wine, real Xvfb).
    add_test(NAME harness.failed_up_cleans_up
             COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/check_failed_up.sh ${QDX_HARNESS_SCRIPT})
    set_tests_properties(harness.failed_up_cleans_up PROPERTIES LABELS harness)
    add_test(NAME harness.desktop_kept
             COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/check_desktop_kept.sh ${QDX_HARNESS_DIR})
    set_tests_properties(harness.desktop_kept PROPERTIES FIXTURES_REQUIRED wine LABELS harness
                                                         RESOURCE_LOCK desktop)
    add_test(NAME harness.fixed_address_layout
             COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/check_fixed_layout.sh ${QDX_HARNESS_DIR}
                     ${CMAKE_BINARY_DIR}/wine-run $<TARGET_FILE:qdx_desktop_keeper>)
    set_tests_properties(harness.fixed_address_layout PROPERTIES FIXTURES_REQUIRED wine
                                                                 LABELS harness RESOURCE_LOCK desktop)
endif()

# Exit code by which a placeholder test tells CTest it was skipped.
set(QDX_SKIP_CODE 77)

# One test in place of a group that cannot run here: skipped where the machine
# cannot run 32-bit code, failed where 64-bit Wine is missing.
function(qdx_wine_group_not_run target labels)
    set(name ${target}.not_run)
    # Nothing of the group runs here, so the default build leaves its executable out
    # (build the target by name to compile it all the same).
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        add_test(NAME ${name}
                 COMMAND sh -c "echo '${QDX_WINE_LOADER} cannot run: ${target} was not run'; exit 1")
    else()
        add_test(NAME ${name}
                 COMMAND sh -c "echo '${QDX_WINE_LOADER} cannot run here (32-bit Wine needs a \
machine that runs 32-bit Linux code, or qemu-user from scripts/qemu-wine32.sh): ${target} \
skipped'; exit ${QDX_SKIP_CODE}")
        set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${QDX_SKIP_CODE})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "wine;${labels}")
endfunction()

# Registers every test of a cross-built GoogleTest executable as its own CTest test,
# run under Wine. The tests are listed by the executable itself (--gtest_list_tests
# under Wine) when CTest starts, so what runs is what was compiled in, not what a
# scan of the sources finds. Usage: qdx_add_wine_gtest(target [ADAPTOR] [LABELS l...]
# [TIMEOUT seconds])
function(qdx_add_wine_gtest target)
    cmake_parse_arguments(ARG "ADAPTOR" "TIMEOUT" "LABELS" ${ARGN})
    if(NOT QDX_CAN_RUN_WINE)
        qdx_wine_group_not_run(${target} "${ARG_LABELS}")
        return()
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${QDX_WINE_TIME_SCALE}")
    math(EXPR discovery_timeout "300 * ${QDX_WINE_TIME_SCALE}")
    # Every Windows test shows windows or boxes on the one shared desktop, or
    # broadcasts to it: all take the "desktop" lock and never run beside each other
    # (a broadcast waits up to 2 s on every top-level window; tests that count idle
    # calls or wait for a window must not see such storms). Tests that start the
    # program or the simulated adaptor also share one adaptor and one single-instance
    # lock: they take the "adaptor" lock too.
    set(locks desktop)
    if(ARG_ADAPTOR)
        list(APPEND locks adaptor)
    endif()
    # The listing runs inside CTest before any test, so before the harness is up:
    # wine-run then makes the prefix if needed and ends its own wineserver afterwards.
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT ${discovery_timeout}
        NO_PRETTY_VALUES
        TEST_LIST ${target}_TESTS
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} FIXTURES_REQUIRED wine)
    # The list-valued properties are set by a file of our own, read after the
    # listing: gtest_discover_tests would split them into separate arguments. A
    # test whose filter selects nothing fails rather than passing empty, and an
    # executable that lists no test at all shows as a failing test.
    set(props ${CMAKE_CURRENT_BINARY_DIR}/${target}_wine_properties.cmake)
    file(WRITE ${props}
"if(${target}_TESTS)
  set_tests_properties(\${${target}_TESTS} PROPERTIES
    LABELS [==[wine;${ARG_LABELS}]==]
    RESOURCE_LOCK [==[${locks}]==]
    FAIL_REGULAR_EXPRESSION [==[\\[==========\\] 0 tests from 0 test suites ran]==])
else()
  add_test(${target}.no_tests_listed sh -c [==[echo '${target} listed no test'; exit 1]==])
  set_tests_properties(${target}.no_tests_listed PROPERTIES LABELS [==[wine;${ARG_LABELS}]==])
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()
