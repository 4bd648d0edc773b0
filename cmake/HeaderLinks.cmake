# Header-only libraries come in through a folder of links in the build tree,
# so that no build ever puts the system include folder itself on its path
# (a cross build would then pick up the host's C library headers).
set(OSTREL_SYSTEM_INCLUDE "/usr/include" CACHE PATH "Where the header-only libraries are installed")
set(OSTREL_HEADER_LINKS "${CMAKE_BINARY_DIR}/header-links")

function(ostrel_link_headers)
    file(MAKE_DIRECTORY "${OSTREL_HEADER_LINKS}")
    foreach(name IN LISTS ARGN)
        set(src "${OSTREL_SYSTEM_INCLUDE}/${name}")
        if(NOT EXISTS "${src}")
            message(FATAL_ERROR "${src} not found: install the library's Debian -dev package (see README)")
        endif()
        file(CREATE_LINK "${src}" "${OSTREL_HEADER_LINKS}/${name}" SYMBOLIC)
    endforeach()
endfunction()
