# Under Wine every process start costs one to two seconds, so a test program runs once as one
# CTest test instead of once per case; GoogleTest's output still names every case. Cases whose
# expectations are POSIX-specific are listed in host-only-tests.txt and left to the native build.
function(kavri_add_wine_gtest target label)
    file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/host-only-tests.txt patterns REGEX "^[^#]")
    set(filter)
    if(patterns)
        list(JOIN patterns ":" excluded)
        set(filter "--gtest_filter=-${excluded}")
    endif()
    # The program's application manifest, and with it the program's process code page (UTF-8).
    target_sources(${target} PRIVATE ${KAVRI_MANIFEST_RC})
    set_source_files_properties(${KAVRI_MANIFEST_RC} PROPERTIES OBJECT_DEPENDS ${KAVRI_MANIFEST})
    add_test(NAME ${target} COMMAND ${target} ${filter})
    set_tests_properties(${target} PROPERTIES LABELS ${label} TIMEOUT 1200)
endfunction()

# Removes the sources listed in posix-only-test-files.txt from a list of test sources.
function(kavri_drop_posix_only_sources sources_var)
    file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/posix-only-test-files.txt names REGEX "^[^#]")
    set(kept)
    foreach(source IN LISTS ${sources_var})
        get_filename_component(name ${source} NAME)
        if(NOT name IN_LIST names)
            list(APPEND kept ${source})
        endif()
    endforeach()
    set(${sources_var} ${kept} PARENT_SCOPE)
endfunction()
