# The Windows-only parts of the program's build: static ICU, the Windows system libraries, the
# executable's resources, and the ZIP and the installer that ship the .exe with the licences of
# everything linked into it (cmake/windows/installer).

# ICU's headers declare their functions dllimport unless told the library is linked statically.
target_compile_definitions(kavri_logic PUBLIC U_STATIC_IMPLEMENTATION)
# The static libcrypto's sockets and certificate store helpers (ws2_32, crypt32).
target_link_libraries(kavri_logic PUBLIC ws2_32 crypt32)
# stb's headers live in include/stb, where Debian's stb.pc points the Linux build.
target_include_directories(kavri_ui SYSTEM PUBLIC ${KAVRI_DEPS_PREFIX}/include/stb)
# Shell dialogs and COM (ole32, oleaut32, uuid, shell32).
target_link_libraries(kavri_ui PUBLIC ole32 oleaut32 uuid shell32)

# UI Automation (the screen-reader export): MinGW-w64 has no import library for
# uiautomationcore.dll, so one is made from a list of its functions. It is a delay-load library:
# the DLL is loaded when a screen reader first asks the window for its tree, not at start-up.
find_program(KAVRI_DLLTOOL NAMES ${CMAKE_CXX_COMPILER_TARGET}-dlltool x86_64-w64-mingw32-dlltool
             REQUIRED)
set(kavri_uia_def ${CMAKE_CURRENT_LIST_DIR}/uiautomationcore.def)
set(kavri_uia_lib ${PROJECT_BINARY_DIR}/libkavri_uiautomationcore.a)
add_custom_command(OUTPUT ${kavri_uia_lib}
    COMMAND ${KAVRI_DLLTOOL} --input-def ${kavri_uia_def} --output-delaylib ${kavri_uia_lib}
    DEPENDS ${kavri_uia_def}
    COMMENT "Making the delay-load import library of uiautomationcore.dll"
    VERBATIM)
add_custom_target(kavri_uiautomationcore_lib DEPENDS ${kavri_uia_lib})
add_library(kavri_uiautomationcore INTERFACE)
add_dependencies(kavri_uiautomationcore kavri_uiautomationcore_lib)
target_link_libraries(kavri_uiautomationcore INTERFACE ${kavri_uia_lib})
target_link_libraries(kavri_ui PUBLIC kavri_uiautomationcore)

# The shipped program carries no debug symbols.
target_link_options(kavri-csr-assistant PRIVATE $<$<CONFIG:Release>:-s>)

# The program's resources: the file icon, the version information and the application manifest.
set(kavri_version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH})
if(PROJECT_VERSION_TWEAK STREQUAL "")
    list(APPEND kavri_version_parts 0)
else()
    list(APPEND kavri_version_parts ${PROJECT_VERSION_TWEAK})
endif()
list(JOIN kavri_version_parts "," kavri_version_commas)
list(JOIN kavri_version_parts "." kavri_version_quad)
# A double quote inside a resource string is written twice.
string(REPLACE "\"" "\"\"" kavri_rc_company "${KAVRI_COMPANY_NAME}")
set(kavri_resources ${PROJECT_BINARY_DIR}/resources)
set(KAVRI_MANIFEST ${kavri_resources}/kavri-csr-assistant.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kavri-csr-assistant.manifest.in ${KAVRI_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kavri-csr-assistant.rc.in
               ${kavri_resources}/kavri-csr-assistant.rc @ONLY)
# The test programs carry the manifest alone, so they run under the program's process code page.
set(KAVRI_MANIFEST_RC ${kavri_resources}/manifest-only.rc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/manifest-only.rc.in ${KAVRI_MANIFEST_RC} @ONLY)
target_sources(kavri-csr-assistant PRIVATE ${kavri_resources}/kavri-csr-assistant.rc)
set_source_files_properties(${kavri_resources}/kavri-csr-assistant.rc PROPERTIES
    OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/assets/app-icon.ico;${KAVRI_MANIFEST}")

include(${CMAKE_CURRENT_LIST_DIR}/installer/installer.cmake)
