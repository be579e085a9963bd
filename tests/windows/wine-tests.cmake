# Under Wine every process start costs one to two seconds, so a test program runs once as one
# CTest test instead of once per case; GoogleTest's output still names every case. Cases whose
# expectations are POSIX-specific are listed in host-only-tests.txt and left to the native build.
# Cases that Wine cannot run and that skip themselves there (OWN_CASES) run as CTest tests of their
# own, <target>.<case>, so that CTest reports them as skipped instead of one passed test hiding
# them; such a case that neither skips nor passes, or no longer exists, fails.
function(kavri_add_wine_gtest target label)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "OWN_CASES")
    file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/host-only-tests.txt patterns REGEX "^[^#]")
    list(APPEND patterns ${arg_OWN_CASES})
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
    foreach(case IN LISTS arg_OWN_CASES)
        string(REPLACE "." "\\." case_pattern "${case}")
        add_test(NAME ${target}.${case} COMMAND ${target} --gtest_filter=${case})
        set_tests_properties(${target}.${case} PROPERTIES LABELS ${label} TIMEOUT 300
                             SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] ${case_pattern}"
                             PASS_REGULAR_EXPRESSION "\\[       OK \\] ${case_pattern}")
    endforeach()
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
