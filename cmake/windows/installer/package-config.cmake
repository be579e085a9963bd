# Read by CPack for each package kind (CPACK_PROJECT_CONFIG_FILE). Everything here follows
# CPACK_PACKAGE_VERSION, so `cpack -D CPACK_PACKAGE_VERSION=...` packs under another version.
set(CPACK_PACKAGE_FILE_NAME "kavri-csr-assistant-${CPACK_PACKAGE_VERSION}-win64")
if(CPACK_GENERATOR STREQUAL "NSIS")
    string(APPEND CPACK_PACKAGE_FILE_NAME "-setup")
else()
    # The ZIP unpacks into one folder named like the file.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

# The installer's version resource and uninstall entry want the numbers apart.
string(REPLACE "." ";" kavri_parts "${CPACK_PACKAGE_VERSION}")
list(APPEND kavri_parts 0 0 0 0)
list(SUBLIST kavri_parts 0 4 kavri_parts)
list(GET kavri_parts 0 CPACK_PACKAGE_VERSION_MAJOR)
list(GET kavri_parts 1 CPACK_PACKAGE_VERSION_MINOR)
list(JOIN kavri_parts "." CPACK_KAVRI_VERSION_QUAD)

# The publisher inside the installer script's double quotes, where a quote is written $\".
string(REPLACE "\"" "$\\\"" CPACK_KAVRI_PUBLISHER_NSIS "${CPACK_PACKAGE_VENDOR}")
