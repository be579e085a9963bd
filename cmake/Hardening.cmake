# Compiler and linker hardening for every target of this project (the third-party libraries are
# built elsewhere): stack protector, fortified C library calls, stack clash and control-flow
# protection, full RELRO with immediate binding and a position-independent program on Linux;
# stack protector, ASLR with high entropy and DEP on Windows. Included before any target is
# defined; scripts/check-hardening verifies the built binaries.
add_compile_options(-fstack-protector-strong)
if(WIN32)
    # The flag at link time brings in the stack protector's runtime (libssp, linked statically).
    add_link_options(-fstack-protector-strong LINKER:--dynamicbase LINKER:--high-entropy-va
                     LINKER:--nxcompat)
else()
    add_compile_options(-fstack-clash-protection -fcf-protection)
    # Fortified calls need optimisation, and the sanitizers check those calls themselves.
    if(NOT KAVRI_SANITIZE)
        add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                            $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    endif()
    add_link_options(LINKER:-z,relro LINKER:-z,now)
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
