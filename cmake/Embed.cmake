# Embeds binary files (fonts, the logo) into a target at build time. Each file becomes a pair of
# symbols emitted by the assembler's .incbin, so no huge generated source has to be compiled.
function(kavri_embed target name file)
    get_filename_component(abs "${file}" ABSOLUTE)
    if(NOT EXISTS "${abs}")
        message(FATAL_ERROR "Embedded file not found: ${abs}")
    endif()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/embed/${name}.cpp")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/embed.cpp.in" "${out}" @ONLY)
    set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${abs}")
    target_sources(${target} PRIVATE "${out}")
endfunction()
