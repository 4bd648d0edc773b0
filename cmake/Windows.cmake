# The Windows programs: ostrel.exe for the console and its twin vannic.exe, a
# GUI program that always runs the port role. Both take their arguments as
# UTF-16 through wmain (-municode) and carry the program's icon; vannic.exe
# also carries the application manifest.
enable_language(RC)

set(OSTREL_WINDOWS_RES "${CMAKE_SOURCE_DIR}/src/platform/windows")
set_source_files_properties(
    "${OSTREL_WINDOWS_RES}/ostrel.rc" "${OSTREL_WINDOWS_RES}/vannic.rc"
    PROPERTIES OBJECT_DEPENDS "${OSTREL_WINDOWS_RES}/ostrel.ico;${OSTREL_WINDOWS_RES}/vannic.manifest")

target_sources(ostrel PRIVATE "${OSTREL_WINDOWS_RES}/ostrel.rc")

add_executable(vannic WIN32 src/platform/entry.cpp "${OSTREL_WINDOWS_RES}/vannic.rc")
target_link_libraries(vannic PRIVATE ostrel_core)
target_compile_options(vannic PRIVATE ${OSTREL_WARNINGS})

foreach(program ostrel vannic)
    target_compile_options(${program} PRIVATE -municode)
    target_link_options(${program} PRIVATE -municode)
endforeach()
