# Texts the program carries, made into C++ byte arrays at build time, so the
# files under runtime/ stay the one copy and the program holds their exact
# bytes (no line ends converted, nothing escaped by hand).
#
# ostrel_embed_texts(TARGET OUTPUT NAMESPACE NAME=FILE...) adds OUTPUT, a
# C++ source that defines `extern const std::string_view NAME` in NAMESPACE
# for each file, to TARGET's sources, and remakes it when a file changes.
#
# Run as a script (cmake -P) it writes that source:
#   -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DTEXTS=<NAME=FILE|NAME=FILE|...>

if(CMAKE_SCRIPT_MODE_FILE)
    set(code "// Made at build time by cmake/EmbedTexts.cmake from the files named below.\n")
    string(APPEND code "#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
    string(REPLACE "|" ";" TEXTS "${TEXTS}")
    foreach(item IN LISTS TEXTS)
        string(FIND "${item}" "=" eq)
        string(SUBSTRING "${item}" 0 ${eq} name)
        math(EXPR from "${eq} + 1")
        string(SUBSTRING "${item}" ${from} -1 file)
        file(READ "${file}" hex HEX)
        string(LENGTH "${hex}" digits)
        math(EXPR size "${digits} / 2")
        # One character literal per byte; a zero byte at the end keeps an
        # empty file's array from being empty.
        string(REGEX REPLACE "(................................................)" "\\1\n    " bytes "${hex}")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
        cmake_path(GET file FILENAME file_name)
        string(APPEND code "\n// ${file_name}\n")
        string(APPEND code "constexpr char ${name}_BYTES[] = {\n    ${bytes}'\\0'};\n")
        string(APPEND code "extern const std::string_view ${name}{${name}_BYTES, ${size}};\n")
    endforeach()
    string(APPEND code "\n}  // namespace ${NAMESPACE}\n")
    file(WRITE "${OUTPUT}" "${code}")
    return()
endif()

function(ostrel_embed_texts target output namespace)
    set(files)
    foreach(item IN LISTS ARGN)
        string(REGEX REPLACE "^[^=]*=" "" file "${item}")
        list(APPEND files "${file}")
    endforeach()
    list(JOIN ARGN "|" texts)
    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DNAMESPACE=${namespace}" "-DTEXTS=${texts}"
                -P "${CMAKE_SOURCE_DIR}/cmake/EmbedTexts.cmake"
        DEPENDS ${files} "${CMAKE_SOURCE_DIR}/cmake/EmbedTexts.cmake"
        COMMENT "Embedding the texts the program carries"
        VERBATIM)
    target_sources(${target} PRIVATE "${output}")
endfunction()
