# How this build's executables run under Wine: which loader can run them here
# (QDX_CAN_RUN_WINE, QDX_WINE_RUN_LOADER, QDX_WINE_TIME_SCALE), and the harness CTest
# runs them in: a private prefix, display and wineserver inside this build tree,
# wine-run as the emulator, and the harness's own tests.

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

# The second Windows: Wine 10 in the Debian trixie root that scripts/wine10-root.sh
# makes. The same build runs there when the environment holds QDX_WINE=10 (the test
# presets *-wine10), with its own prefix, display and wineserver under wine10/, through
# a loader folder whose programs run inside the root (tests/harness/wine10-enter.sh,
# with this build tree and its sources mounted). wine-select picks one Wine for
# wine-run and the tree's harness script.
set(QDX_WINE10_ROOT_DIR "" CACHE PATH
    "Another Wine 10 root to use (empty: the one scripts/wine10-root.sh makes)")
if(QDX_WINE10_ROOT_DIR)
    set(QDX_WINE10_ROOT ${QDX_WINE10_ROOT_DIR})
else()
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine10-root.sh path
                    OUTPUT_VARIABLE QDX_WINE10_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/wine10-root.sh)
set(QDX_WINE10_HARNESS_DIR ${CMAKE_BINARY_DIR}/wine10/wine-harness)
set(_qdx_wine10_bin ${CMAKE_BINARY_DIR}/wine10/bin)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QDX_WINE10_LOADER ${_qdx_wine10_bin}/wine64)
    set(_qdx_wine10_dirs /usr/lib/wine)
else()
    # scripts/wine10-root.sh qemu makes the first where the machine runs no 32-bit code.
    set(QDX_WINE10_LOADER ${_qdx_wine10_bin}/wine)
    set(_qdx_wine10_dirs /opt/qdx-wine32-qemu/lib/wine /usr/lib/wine)
endif()
# sleep holds the harness's mount namespace (harness.sh).
foreach(QDX_WINE10_NAME wine64 wine wineserver64 Xvfb sleep)
    set(QDX_WINE10_DIRS ${_qdx_wine10_dirs})
    if(QDX_WINE10_NAME MATCHES "^(Xvfb|sleep)$")
        set(QDX_WINE10_DIRS /usr/bin)
    endif()
    string(REPLACE ";" " " QDX_WINE10_DIRS "${QDX_WINE10_DIRS}")
    configure_file(${CMAKE_SOURCE_DIR}/tests/harness/wine10-program.in
                   ${_qdx_wine10_bin}/${QDX_WINE10_NAME} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/tests/harness/wine-select.in ${CMAKE_BINARY_DIR}/wine-select @ONLY)
foreach(_qdx_script wine-run:wine-run tree-harness:harness)
    string(REPLACE ":" ";" _qdx_script ${_qdx_script})
    list(GET _qdx_script 0 _qdx_from)
    list(GET _qdx_script 1 _qdx_to)
    configure_file(${CMAKE_SOURCE_DIR}/tests/harness/${_qdx_from}.in ${CMAKE_BINARY_DIR}/${_qdx_to}
                   @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                          GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# Holds the harness's Wine desktop open between tests (see the source).
add_executable(qdx_desktop_keeper ${CMAKE_SOURCE_DIR}/tests/harness/desktop_keeper.cpp)
target_link_libraries(qdx_desktop_keeper PRIVATE user32)
set_target_properties(qdx_desktop_keeper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(QDX_CAN_RUN_WINE)
    set(_qdx_harness ${CMAKE_BINARY_DIR}/harness)
    add_test(NAME harness.up COMMAND ${_qdx_harness} up $<TARGET_FILE:qdx_desktop_keeper>)
    add_test(NAME harness.down COMMAND ${_qdx_harness} down)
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
             COMMAND ${_qdx_harness} with ${CMAKE_SOURCE_DIR}/tests/harness/check_desktop_kept.sh)
    set_tests_properties(harness.desktop_kept PROPERTIES FIXTURES_REQUIRED wine LABELS harness
                                                         RESOURCE_LOCK desktop)
    add_test(NAME harness.fixed_address_layout
             COMMAND ${_qdx_harness} with ${CMAKE_SOURCE_DIR}/tests/harness/check_fixed_layout.sh
                     ${CMAKE_BINARY_DIR}/wine-run $<TARGET_FILE:qdx_desktop_keeper>)
    set_tests_properties(harness.fixed_address_layout PROPERTIES FIXTURES_REQUIRED wine
                                                                 LABELS harness RESOURCE_LOCK desktop)
endif()
