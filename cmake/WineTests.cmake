# The tests of the Windows build, run under wine (the cross-compiling
# emulator): GoogleTest built for the target from Debian's sources, a wine
# prefix of the build's own, and the checks of the Windows programs.
set(OSTREL_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources, built for the target")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory("${OSTREL_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

# The Linux program to compare the Windows one with (the comparison test is
# left out without it).
set(OSTREL_HOST_OSTREL "" CACHE FILEPATH "The ostrel of a Linux build of the same sources")
# The runtime's test folder (test-tmp/runtime) of a Linux build of the same
# sources whose suite has run: the Windows runs are compared with the
# records its gcc runs left, instead of making them again.
set(OSTREL_HOST_RECORDS "" CACHE PATH "The runtime test folder of a Linux build whose suite has run")

set(OSTREL_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
set(OSTREL_WINE_ENVIRONMENT
    "WINEPREFIX=${OSTREL_WINE_PREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")

# Tests that start Windows programs: they run in the build's wine prefix,
# once it is made.
function(ostrel_wine_tests)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT "${OSTREL_WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine)
endfunction()

# The start of a test whose Windows programs open windows: a virtual X
# display of its own, and a wine prefix and server of their own started
# afresh for it. Such tests take turns, beside the others (see
# wine_display.sh).
find_program(OSTREL_XVFB_RUN xvfb-run REQUIRED)
get_filename_component(wine_dir "${OSTREL_WINE}" DIRECTORY)
set(OSTREL_WINE_DISPLAY "${OSTREL_XVFB_RUN}" -a -s "-screen 0 1280x1024x24"
    "${CMAKE_CURRENT_LIST_DIR}/wine_display.sh" "${wine_dir}/wineserver" ${CMAKE_CROSSCOMPILING_EMULATOR} --)
function(ostrel_wine_display_tests)
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK wine_display)
endfunction()

# Called at the end of tests/CMakeLists.txt: adds the Windows-only tests and
# runs every test of the folder in the build's wine prefix. One test alone
# makes the prefix first (starts racing to make it would break it) and starts
# wine's server, kept until the last test has run: a cold start of wine takes
# seconds, a warm one a fraction of a second, and a server that times out in
# a lull of the tests can fail a program started just as it quits. The server
# and wine's own background programs get no output of the test's: ctest would
# wait for them to close it.
function(ostrel_windows_tests)
    get_filename_component(wine_dir "${OSTREL_WINE}" DIRECTORY)
    add_test(NAME wine_prefix
        COMMAND "${BASH}" -c "mkdir -p \"$WINEPREFIX\" && exec </dev/null >/dev/null 2>&1 && { \"$0\" -p || true; } && \"$1\" wineboot"
                "${wine_dir}/wineserver" ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)
    add_test(NAME wine_server_stop
        COMMAND "${BASH}" -c "exec </dev/null >/dev/null 2>&1; \"$0\" -k || true"
                "${wine_dir}/wineserver")
    set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine)

    add_test(NAME windows_programs
        COMMAND "${PYTHON3}" "${CMAKE_CURRENT_SOURCE_DIR}/windows_programs.py"
                $<TARGET_FILE:ostrel> $<TARGET_FILE:vannic>)

    if(OSTREL_HOST_OSTREL)
        add_test(NAME same_as_linux
            COMMAND "${BASH}" "${CMAKE_CURRENT_SOURCE_DIR}/same_as_linux.sh"
                    "${OSTREL_HOST_OSTREL}" $<TARGET_FILE:ostrel> $<TARGET_FILE:vannic> "${OSTREL_DEMO_ROM}"
                    "${OSTREL_SHARED_DIR}/roms" "${CMAKE_BINARY_DIR}/test-tmp/same-as-linux"
                    ${CMAKE_CROSSCOMPILING_EMULATOR})
    endif()

    get_property(tests DIRECTORY PROPERTY TESTS)
    list(REMOVE_ITEM tests wine_prefix wine_server_stop)
    set_tests_properties(wine_prefix wine_server_stop PROPERTIES ENVIRONMENT "${OSTREL_WINE_ENVIRONMENT}")
    ostrel_wine_tests(${tests})
endfunction()
