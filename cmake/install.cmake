# What `cmake --install` puts in place, and the Debian package made of it:
# the program, its manual page, the bundled example, and the conversion
# library with its header and a CMake package, so that another project's
# find_package(sparsify) gives the target sparsify::row_conversion.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The library keeps its short target name in this project, but must not take
# a name as general as "librow_conversion.a" in a shared lib/ folder.
set_target_properties(row_conversion PROPERTIES
    OUTPUT_NAME sparsify_row_conversion
    EXPORT_NAME row_conversion
    PUBLIC_HEADER src/row_conversion.hpp)
# The header needs string_view and inline variables.
target_compile_features(row_conversion PUBLIC cxx_std_17)

install(TARGETS sparsify RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
configure_file(man/sparsify.1.in sparsify.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sparsify.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES example/table.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

install(TARGETS row_conversion EXPORT sparsify-targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sparsify
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/sparsify)
install(EXPORT sparsify-targets NAMESPACE sparsify:: DESTINATION ${package_dir})
configure_package_config_file(cmake/sparsify-config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/sparsify-config.cmake
    INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/sparsify-config-version.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/sparsify-config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/sparsify-config-version.cmake
    DESTINATION ${package_dir})

if(PROJECT_IS_TOP_LEVEL AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_NAME sparsify)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rewrite dense tables of numbers as sparse LIBSVM-style rows")
    string(CONCAT CPACK_PACKAGE_DESCRIPTION
        "sparsify reads a table of white-space separated numbers, a label and\n"
        "then the feature values on each line, and writes every line as\n"
        "label 1:v1 2:v2 ..., the sparse text format that LIBSVM-style learners\n"
        "read. The package holds the conversion as a static C++ library too,\n"
        "with its header and a CMake package.")
    set(CPACK_PACKAGE_CONTACT "sparsify maintainers <sparsify@example.org>")
    set(CPACK_DEBIAN_PACKAGE_SECTION science)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    # Depends: computed from the libraries the program links.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_STRIP_FILES ON)
    include(CPack)
endif()
