# Fails when a program links a shared library outside the logic library's allowance: libcrypto,
# ICU, the C and C++ runtimes, GoogleTest and the sanitizers' runtimes. (nlohmann-json is
# header-only.)
#   cmake -DPROGRAM=<file> -P <this file>
find_program(READELF NAMES readelf REQUIRED)
execute_process(COMMAND ${READELF} --dynamic ${PROGRAM} OUTPUT_VARIABLE dynamic
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
if(NOT entries)
    message(FATAL_ERROR "${PROGRAM} lists no shared libraries; is it a dynamic ELF program?")
endif()
set(allowed
    "^lib(crypto|icuuc|icudata|stdc\\+\\+|m|gcc_s|c|pthread|dl|gtest|gtest_main|gmock|asan|ubsan)\\.so|^ld-linux")
set(refused)
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^.*\\[(.*)\\]$" "\\1" library "${entry}")
    message(STATUS "${library}")
    if(NOT library MATCHES "${allowed}")
        message(STATUS "refused: ${library}")
        list(APPEND refused ${library})
    endif()
endforeach()
if(refused)
    message(FATAL_ERROR "${PROGRAM} links libraries the logic may not need: ${refused}")
endif()
