# Fails when a logic file includes the shell, a page, an action, a native service or a GUI
# toolkit's header. Run by the build before the logic library is compiled:
#   cmake -DFILES=<logic files> -DUI_FILES=<regex of UI files> -DSTAMP=<file> -P <this file>
set(gui_headers "^(imgui|backends/|GLFW/|GL/|KHR/|gtk/|gdk/|glib|stb)")
set(found)
foreach(file IN LISTS FILES)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" name
                             "${line}")
        if(name MATCHES "${gui_headers}" OR "src/${name}" MATCHES "${UI_FILES}")
            list(APPEND found "  ${file}: ${name}")
        endif()
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n" report)
    message(FATAL_ERROR "Logic files may not include shell or GUI headers:\n${report}")
endif()
file(TOUCH ${STAMP})
