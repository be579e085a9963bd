# Installation layout and the packages: the Debian package here, the Windows ZIP and installer in
# cmake/windows/program.cmake.
include(GNUInstallDirs)

set(KAVRI_COMPANY_NAME "Kavri eID" CACHE STRING
    "Publisher named by the packages, the Windows version resource and the uninstall entry")
# The reverse-DNS name of the desktop entry and of the software-centre description.
set(kavri_app_id io.kavri.CsrAssistant)

set(CPACK_PACKAGE_NAME kavri-csr-assistant)
set(CPACK_PACKAGE_VENDOR "${KAVRI_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Creates an RSA key, a PKCS#10 request and a PKCS#12 keystore for Kavri eID")

if(NOT WIN32)
    install(TARGETS kavri-csr-assistant RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # The program looks for its dialog module in ../lib/kavri-csr-assistant/ beside its folder.
    install(TARGETS kavri-gtk-dialogs LIBRARY DESTINATION lib/kavri-csr-assistant)
    install(FILES assets/${kavri_app_id}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES assets/${kavri_app_id}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    foreach(size 48x48 256x256)
        install(FILES assets/hicolor/${size}/kavri-csr-assistant.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
    endforeach()

    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_CONTACT "Kavri eID partner support <support@kavri.example>")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    # Runtime libraries are found by dpkg-shlibdeps from the binary itself.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The window needs an OpenGL 3.2 driver; the documentation link opens through xdg-open.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, xdg-utils")
    include(CPack)
endif()
