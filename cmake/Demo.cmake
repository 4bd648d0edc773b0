# The demo game is assembled from source at build time with ca65 and ld65.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

set(OSTREL_DEMO_ROM "${CMAKE_BINARY_DIR}/demo/demo.sfc")
add_custom_command(
    OUTPUT "${OSTREL_DEMO_ROM}" "${CMAKE_BINARY_DIR}/demo/demo.lst"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/demo"
    COMMAND "${CA65}" "${CMAKE_SOURCE_DIR}/demo/demo.s" -o "${CMAKE_BINARY_DIR}/demo/demo.o"
            -l "${CMAKE_BINARY_DIR}/demo/demo.lst"
    COMMAND "${LD65}" -C "${CMAKE_SOURCE_DIR}/demo/lorom.cfg" "${CMAKE_BINARY_DIR}/demo/demo.o"
            -o "${OSTREL_DEMO_ROM}"
    DEPENDS "${CMAKE_SOURCE_DIR}/demo/demo.s" "${CMAKE_SOURCE_DIR}/demo/lorom.cfg"
    COMMENT "Assembling the demo ROM"
    VERBATIM)
add_custom_target(demo_rom ALL DEPENDS "${OSTREL_DEMO_ROM}")
