# 65816 sources are assembled at build time with ca65 and linked with ld65.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

# Assembles `source` and links it with the ld65 `config` into
# <out_dir>/<name>.sfc, keeping ca65's listing as <out_dir>/<name>.lst; the
# target `target` builds both. Further arguments are files that the source
# includes.
function(ostrel_assemble target source config out_dir)
    get_filename_component(name "${source}" NAME_WE)
    set(base "${out_dir}/${name}")
    add_custom_command(
        OUTPUT "${base}.sfc" "${base}.lst"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
        COMMAND "${CA65}" "${source}" -o "${base}.o" -l "${base}.lst"
        COMMAND "${LD65}" -C "${config}" "${base}.o" -o "${base}.sfc"
        DEPENDS "${source}" "${config}" ${ARGN}
        COMMENT "Assembling ${name}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${base}.sfc" "${base}.lst")
endfunction()
