# The demo game is assembled from source at build time.
include(cmake/Assemble.cmake)

set(OSTREL_DEMO_ROM "${CMAKE_BINARY_DIR}/demo/demo.sfc")
set(OSTREL_DEMO_LIST "${CMAKE_BINARY_DIR}/demo/demo.lst")
ostrel_assemble(demo_rom "${CMAKE_SOURCE_DIR}/demo/demo.s" "${CMAKE_SOURCE_DIR}/demo/lorom.cfg"
                "${CMAKE_BINARY_DIR}/demo")

# The example of the README's guide to a game of one's own.
ostrel_assemble(guide_rom "${CMAKE_SOURCE_DIR}/demo/guide.s" "${CMAKE_SOURCE_DIR}/demo/lorom.cfg"
                "${CMAKE_BINARY_DIR}/demo")
