# What `cmake --install` puts in place, and the Debian package made of it:
# the programs sparsify and sparsify-csv with their manual pages, the README,
# licence and bundled example, and the conversion library with its headers
# and a CMake package, so that another project's find_package(sparsify)
# gives the target sparsify::row_conversion. On Windows: the programs,
# README, licence and example, packed in a zip. A project that embeds this one and turns
# SPARSIFY_INSTALL on gets the library's part alone, unless it turns
# SPARSIFY_PROGRAM on too; the packages are made only where this project is
# the top-level one, as they would overwrite the embedding project's.

include(CMakePackageConfigHelpers)

# STATIC_LIBRARY or SHARED_LIBRARY, as BUILD_SHARED_LIBS chose.
get_target_property(library_type sparsify_row_conversion TYPE)

set(CPACK_PACKAGE_NAME sparsify)
set(CPACK_PACKAGE_CONTACT "sparsify maintainers <sparsify@example.org>")

if(WIN32)
    if(NOT SPARSIFY_PROGRAM)
        return()
    endif()
    # The Windows download: one folder in a zip, the programs beside the
    # README, the licence and the example, to unpack and run from there.
    # The programs link the library's code in, whether or not the build
    # makes a DLL of it.
    install(TARGETS sparsify sparsify-csv RUNTIME DESTINATION .)
    install(FILES README.md LICENSE DESTINATION .)
    install(DIRECTORY docs/ DESTINATION docs)
    install(FILES example/table.txt example/table.csv DESTINATION example)
    if(PROJECT_IS_TOP_LEVEL)
        set(CPACK_GENERATOR ZIP)
        set(CPACK_PACKAGE_FILE_NAME sparsify-${PROJECT_VERSION}-win64)
        set(CPACK_STRIP_FILES ON)
        include(CPack)
    endif()
    return()
endif()

# Static or shared (BUILD_SHARED_LIBS): the shared library with its
# versioned name and the links to it; the package imports whichever was
# built.
# The headers: every one of include/sparsify/ is public, and the generated
# version header beside them.
file(GLOB public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/sparsify/*.hpp)
set_target_properties(sparsify_row_conversion PROPERTIES PUBLIC_HEADER
    "${public_headers};${PROJECT_BINARY_DIR}/include/sparsify/version.hpp")
install(TARGETS sparsify_row_conversion EXPORT sparsify-targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sparsify)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/sparsify)
install(EXPORT sparsify-targets NAMESPACE sparsify:: DESTINATION ${package_dir})
set(sparsify_needs_threads OFF)
if(library_type STREQUAL "STATIC_LIBRARY" AND sparsify_compression_libraries)
    set(sparsify_needs_threads ON)
endif()
configure_package_config_file(cmake/sparsify-config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/sparsify-config.cmake
    INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/sparsify-config-version.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/sparsify-config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/sparsify-config-version.cmake
    DESTINATION ${package_dir})

# The rest is the program's.
if(NOT SPARSIFY_PROGRAM)
    return()
endif()

install(TARGETS sparsify sparsify-csv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian's layout for the documents: the licence as a machine-readable
# copyright file made from LICENSE, so that the two cannot disagree; a
# changelog; manual pages and changelog compressed, without a name or time
# stamp in the gzip header so that the package builds reproducibly.
file(READ LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" licence_start)
string(SUBSTRING "${licence}" ${licence_start} -1 licence_terms)
string(STRIP "${licence_terms}" licence_terms)
string(REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REPLACE "\n" "\n " licence_terms "${licence_terms}")
file(CONFIGURE OUTPUT copyright CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: sparsify
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: 2026 The sparsify authors
License: Expat
 ${licence_terms}
]])
configure_file(cmake/debian/changelog.in changelog @ONLY)
set(man_page ${CMAKE_CURRENT_BINARY_DIR}/sparsify.1)
set(csv_man_page ${CMAKE_CURRENT_BINARY_DIR}/sparsify-csv.1)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
    foreach(document man_page csv_man_page changelog)
        execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -c ${${document}}
            OUTPUT_FILE ${${document}}.gz
            COMMAND_ERROR_IS_FATAL ANY)
        set(${document} ${${document}}.gz)
    endforeach()
endif()
install(FILES ${man_page} ${csv_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE ${CMAKE_CURRENT_BINARY_DIR}/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Beside the README, which links to them.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES example/table.txt example/table.csv DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(PROJECT_IS_TOP_LEVEL AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR DEB)
    string(REGEX REPLACE "_LIBRARY$" "" library_kind "${library_type}")
    string(TOLOWER "${library_kind}" library_kind)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rewrite dense tables of numbers as sparse LIBSVM-style rows")
    string(CONCAT CPACK_PACKAGE_DESCRIPTION
        "sparsify reads a table of white-space separated numbers, a label and\n"
        "then the feature values on each line, and writes every line as\n"
        "label 1:v1 2:v2 ..., the sparse text format that LIBSVM-style learners\n"
        "read. sparsify-csv converts tables as people keep them: CSV and TSV\n"
        "with a header line, the label in any column, missing values, text\n"
        "columns to leave out, class names for labels. The package holds the\n"
        "conversion as a ${library_kind} C++ library too, with its headers and a\n"
        "CMake package.")
    set(CPACK_DEBIAN_PACKAGE_SECTION science)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    # Depends: computed from the libraries the program links.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_STRIP_FILES ON)
    include(CPack)
endif()
