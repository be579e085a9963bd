# The Windows packages, made by CPack: a ZIP for those who cannot run installers, and a per-user
# NSIS installer (NSIS.template.in beside this file), both holding the program and the licences of
# everything linked into it. Included by cmake/windows/program.cmake.

install(TARGETS kavri-csr-assistant RUNTIME DESTINATION .)
set(kavri_licences)
# FreeType has a prefix of its own (scripts/windows-build builds it apart from the others).
foreach(kavri_prefix IN ITEMS "${KAVRI_DEPS_PREFIX}" "${KAVRI_FREETYPE_PREFIX}")
    if(kavri_prefix AND EXISTS ${kavri_prefix}/licenses)
        install(DIRECTORY ${kavri_prefix}/licenses/ DESTINATION licenses)
        file(GLOB kavri_prefix_licences ${kavri_prefix}/licenses/*.txt)
        list(APPEND kavri_licences ${kavri_prefix_licences})
    endif()
endforeach()
list(SORT kavri_licences)

# The installer's licence page: every bundled licence in one text, UTF-8 with a byte-order mark
# and Windows line ends, as the page reads it.
set(kavri_notices ${PROJECT_BINARY_DIR}/installer/third-party-licences.txt)
set(kavri_text)
foreach(licence IN LISTS kavri_licences)
    get_filename_component(name ${licence} NAME_WE)
    file(READ ${licence} body)
    string(APPEND kavri_text "======== ${name} ========\n\n${body}\n\n")
endforeach()
string(REPLACE "\r\n" "\n" kavri_text "${kavri_text}")
string(REPLACE "\n" "\r\n" kavri_text "${kavri_text}")
string(ASCII 239 187 191 kavri_bom)
file(WRITE ${kavri_notices} "${kavri_bom}${kavri_text}")

# The picture on the left of the installer's finish page (164 x 314 pixels, a 24-bit BMP as the
# page reads it): the logo on the brand blue, made from assets/ by ImageMagick when building.
find_program(KAVRI_IMAGEMAGICK_CONVERT convert REQUIRED)
set(kavri_wizard_bitmap ${PROJECT_BINARY_DIR}/installer/wizard.bmp)
add_custom_command(
    OUTPUT ${kavri_wizard_bitmap}
    COMMAND ${KAVRI_IMAGEMAGICK_CONVERT} -size 164x314 "xc:rgb(62,58,148)"
            "(" ${PROJECT_SOURCE_DIR}/assets/app-logo.png -resize 140x140 ")" -gravity north
            -geometry +0+28 -composite -alpha off -type TrueColor BMP3:${kavri_wizard_bitmap}
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/app-logo.png
    COMMENT "Making the installer's artwork"
    VERBATIM)
add_custom_target(kavri_installer_artwork ALL DEPENDS ${kavri_wizard_bitmap})
set(CPACK_KAVRI_WIZARD_BITMAP ${kavri_wizard_bitmap})

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Kavri CSR Assistant")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Kavri CSR Assistant")
# File names per package kind and the version numbers derived from CPACK_PACKAGE_VERSION.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-config.cmake)

# CPack takes NSIS.template.in from here instead of its own.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_NSIS_DISPLAY_NAME "Kavri CSR Assistant")
set(CPACK_NSIS_PACKAGE_NAME "Kavri CSR Assistant")
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/assets/app-icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/assets/app-icon.ico)
set(CPACK_NSIS_HELP_LINK "https://${KAVRI_DOCS_HOST}/")
set(CPACK_RESOURCE_FILE_LICENSE ${kavri_notices})
set(CPACK_KAVRI_PROGRAM kavri-csr-assistant.exe)
include(CPack)
