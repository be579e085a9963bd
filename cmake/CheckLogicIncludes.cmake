# Fails when a logic file includes anything under ui/ (the shell, a page, an action, a native
# service, the fonts) or a GUI toolkit's header. Run by the build before the logic library is
# compiled:
#   cmake -DFILES=<logic files> -DSTAMP=<file> -P <this file>
set(gui_headers "^(imgui|backends/|GLFW/|GL/|KHR/|gtk/|gdk/|glib|stb)")
set(ui_headers "(^|/)ui/")
set(found)
foreach(file IN LISTS FILES)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" name
                             "${line}")
        if(name MATCHES "${gui_headers}" OR name MATCHES "${ui_headers}")
            list(APPEND found "  ${file}: ${name}")
        endif()
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n" report)
    message(FATAL_ERROR "Logic files may not include UI or GUI headers:\n${report}")
endif()
file(TOUCH ${STAMP})
