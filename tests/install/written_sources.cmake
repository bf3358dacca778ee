# The sources that the install and embed tests write for a consumer project
# (doc_examples.py) into SPARSIFY_WRITTEN_SOURCES: each C++ example of
# docs/library.md, built as a program under its own name, and a source for
# each public header that includes it alone, so that every header compiles
# on its own.
function(add_written_sources)
    if(NOT SPARSIFY_WRITTEN_SOURCES)
        message(FATAL_ERROR "SPARSIFY_WRITTEN_SOURCES must name the folder of the written sources")
    endif()
    file(GLOB examples ${SPARSIFY_WRITTEN_SOURCES}/example_*.cpp)
    foreach(example IN LISTS examples)
        get_filename_component(name ${example} NAME_WE)
        add_executable(${name} ${example})
        # The shorter name of the same library.
        target_link_libraries(${name} PRIVATE sparsify::sparsify)
    endforeach()
    file(GLOB headers ${SPARSIFY_WRITTEN_SOURCES}/header_*.cpp)
    add_library(public_headers OBJECT ${headers})
    target_link_libraries(public_headers PRIVATE sparsify::row_conversion)
endfunction()
