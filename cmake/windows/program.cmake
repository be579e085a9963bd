# The Windows-only parts of the program's build: static ICU, the Windows system libraries, the
# file icon, and the ZIP that ships the .exe with the licences of everything linked into it.

# ICU's headers declare their functions dllimport unless told the library is linked statically.
target_compile_definitions(kavri_logic PUBLIC U_STATIC_IMPLEMENTATION)
# The static libcrypto's sockets and certificate store helpers (ws2_32, crypt32).
target_link_libraries(kavri_logic PUBLIC ws2_32 crypt32)
# stb's headers live in include/stb, where Debian's stb.pc points the Linux build.
target_include_directories(kavri_ui SYSTEM PUBLIC ${KAVRI_DEPS_PREFIX}/include/stb)
# Shell dialogs and COM (ole32, uuid, shell32).
target_link_libraries(kavri_ui PUBLIC ole32 uuid shell32)

# The shipped program carries no debug symbols.
target_link_options(kavri-csr-assistant PRIVATE $<$<CONFIG:Release>:-s>)

set(kavri_rc ${PROJECT_SOURCE_DIR}/assets/kavri-csr-assistant.rc)
target_sources(kavri-csr-assistant PRIVATE ${kavri_rc})
set_source_files_properties(${kavri_rc} PROPERTIES
    INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/assets
    OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/assets/app-icon.ico)

install(TARGETS kavri-csr-assistant RUNTIME DESTINATION .)
if(KAVRI_DEPS_PREFIX AND EXISTS ${KAVRI_DEPS_PREFIX}/licenses)
    install(DIRECTORY ${KAVRI_DEPS_PREFIX}/licenses/ DESTINATION licenses)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kavri-csr-assistant)
set(CPACK_PACKAGE_VENDOR "Kavri eID")
set(CPACK_PACKAGE_FILE_NAME kavri-csr-assistant-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
