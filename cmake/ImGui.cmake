# Dear ImGui 1.86 from Debian bookworm's source package, built the same way for Linux and Windows:
# the core, imgui_stdlib, its FreeType rasteriser and the GLFW, OpenGL3 and OpenGL2 backends in one
# static library, configured by cmake/imgui/kavri_imconfig.h (32-bit characters; glyphs rasterised
# by FreeType; Debian's stb for rectangle packing). scripts/imgui-source unpacks the source once
# into the machine's cache.
#
# Defines kavri_imgui (ImGui and its backends), kavri_stb (stb_image, stb_rect_pack: Debian's
# libstb on Linux, the static library of the Windows dependencies) and Freetype::Freetype on
# Windows (built by scripts/windows-build into KAVRI_FREETYPE_PREFIX).
set(KAVRI_IMGUI_SOURCE "" CACHE PATH "Dear ImGui's unpacked source (found by scripts/imgui-source)")
if(NOT KAVRI_IMGUI_SOURCE OR NOT EXISTS "${KAVRI_IMGUI_SOURCE}/imgui.h")
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/imgui-source
                    OUTPUT_VARIABLE kavri_imgui_found OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE kavri_imgui_status)
    if(NOT kavri_imgui_status EQUAL 0 OR NOT EXISTS "${kavri_imgui_found}/imgui.h")
        message(FATAL_ERROR "Dear ImGui's source is missing; scripts/imgui-source fetches it")
    endif()
    set(KAVRI_IMGUI_SOURCE "${kavri_imgui_found}" CACHE PATH
        "Dear ImGui's unpacked source (found by scripts/imgui-source)" FORCE)
endif()
message(STATUS "Dear ImGui source: ${KAVRI_IMGUI_SOURCE}")

add_library(kavri_stb INTERFACE)
if(WIN32)
    target_include_directories(kavri_stb SYSTEM INTERFACE ${KAVRI_DEPS_PREFIX}/include
                                                          ${KAVRI_DEPS_PREFIX}/include/stb)
    target_link_libraries(kavri_stb INTERFACE ${KAVRI_DEPS_PREFIX}/lib/libstb.a)
else()
    pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
    target_link_libraries(kavri_stb INTERFACE PkgConfig::STB)
endif()

if(WIN32)
    set(KAVRI_FREETYPE_PREFIX "" CACHE PATH "FreeType built for Windows (by scripts/windows-build)")
    if(NOT EXISTS "${KAVRI_FREETYPE_PREFIX}/lib/libfreetype.a")
        message(FATAL_ERROR "FreeType for Windows is missing; scripts/windows-build builds it")
    endif()
    add_library(Freetype::Freetype STATIC IMPORTED)
    set_target_properties(Freetype::Freetype PROPERTIES
        IMPORTED_LOCATION "${KAVRI_FREETYPE_PREFIX}/lib/libfreetype.a"
        INTERFACE_INCLUDE_DIRECTORIES "${KAVRI_FREETYPE_PREFIX}/include/freetype2")
else()
    find_package(Freetype REQUIRED)
endif()

set(kavri_imgui_dir ${KAVRI_IMGUI_SOURCE})
add_library(kavri_imgui STATIC
    ${kavri_imgui_dir}/imgui.cpp ${kavri_imgui_dir}/imgui_draw.cpp
    ${kavri_imgui_dir}/imgui_tables.cpp ${kavri_imgui_dir}/imgui_widgets.cpp
    ${kavri_imgui_dir}/misc/cpp/imgui_stdlib.cpp
    ${kavri_imgui_dir}/misc/freetype/imgui_freetype.cpp
    ${kavri_imgui_dir}/backends/imgui_impl_glfw.cpp
    ${kavri_imgui_dir}/backends/imgui_impl_opengl2.cpp
    ${kavri_imgui_dir}/backends/imgui_impl_opengl3.cpp)
# Compiled as upstream and Debian compile it (C++17), without the program's warning flags.
set_target_properties(kavri_imgui PROPERTIES CXX_STANDARD 17 CXX_EXTENSIONS OFF)
# Headers laid out as in Debian's libimgui-dev: <imgui.h>, <imgui_stdlib.h>, <imgui_freetype.h>,
# <backends/...>.
target_include_directories(kavri_imgui SYSTEM PUBLIC
    ${kavri_imgui_dir} ${kavri_imgui_dir}/misc/cpp ${kavri_imgui_dir}/misc/freetype
    ${PROJECT_SOURCE_DIR}/cmake/imgui)
target_compile_definitions(kavri_imgui PUBLIC "IMGUI_USER_CONFIG=\"kavri_imconfig.h\"")
target_link_libraries(kavri_imgui PUBLIC kavri_stb Freetype::Freetype glfw OpenGL::GL)
if(NOT WIN32)
    target_link_libraries(kavri_imgui PUBLIC ${CMAKE_DL_LIBS})
endif()
