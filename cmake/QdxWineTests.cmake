# Registers test executables to run under Wine, or a placeholder test for a group
# that cannot run here.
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
