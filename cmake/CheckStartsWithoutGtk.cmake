# Fails when a program or library needs GTK or GDK to load, directly or through another library
# (ldd lists the whole closure). The program loads its GTK dialogs as a module on first use.
#   cmake -DPROGRAM=<file> -P <this file>
find_program(LDD NAMES ldd REQUIRED)
execute_process(COMMAND ${LDD} ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT libraries MATCHES "libc\\.so")
    message(FATAL_ERROR "ldd could not list the libraries of ${PROGRAM}")
endif()
string(REGEX MATCHALL "lib(gtk|gdk)-3\\.so[^ \t\n]*" gtk "${libraries}")
if(gtk)
    list(REMOVE_DUPLICATES gtk)
    message(FATAL_ERROR "${PROGRAM} needs ${gtk} to start")
endif()
