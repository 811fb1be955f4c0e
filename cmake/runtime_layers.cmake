# runtime_layers(<source_root> <generated glyph source>): one static library
# per layer of the runtime, in the order of cmake/runtime_layers.txt, each
# linking the layers of the level below it. A layer's own link does not stop
# an upward call (a program's final link has every layer): script/check-layers
# finds such calls in these libraries' symbols. `runtime` stands for the
# whole runtime (the host and all below).
function(runtime_layers source_root font_source)
  find_package(Threads REQUIRED)
  find_package(PkgConfig REQUIRED)
  find_package(OpenGL REQUIRED)
  find_package(X11 REQUIRED)
  pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
  pkg_check_modules(GLUT REQUIRED IMPORTED_TARGET glut)

  set(layers_file ${source_root}/cmake/runtime_layers.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${layers_file})
  file(STRINGS ${layers_file} rows REGEX "^[0-9]+ +runtime/")
  set(top "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^([0-9]+) +([^ ]+) +([^ ]+)" matched "${row}")
    set(level ${CMAKE_MATCH_1})
    set(folder ${CMAKE_MATCH_2})
    set(library ${CMAKE_MATCH_3})
    file(GLOB sources CONFIGURE_DEPENDS ${source_root}/${folder}/*.cpp)
    add_library(${library} STATIC ${sources})
    math(EXPR below "${level} - 1")
    if(DEFINED libraries_at_${below})
      target_link_libraries(${library} PUBLIC ${libraries_at_${below}})
    endif()
    list(APPEND libraries_at_${level} ${library})
    set(top ${library})
  endforeach()

  # What each layer needs beyond the layers below it.
  target_include_directories(runtime_platform PUBLIC ${source_root})
  # GLUT for the key numbers the window's X key events are mapped to.
  target_link_libraries(runtime_platform PUBLIC Threads::Threads PRIVATE PkgConfig::GLUT X11::X11 X11::Xext)
  # x_first_map's XCreateWindow and XMapWindow stand before Xlib's for
  # freeglut's calls: the program exports them (and dlsym finds Xlib's behind).
  target_link_options(runtime_platform INTERFACE "LINKER:--export-dynamic-symbol=XMapWindow"
                      "LINKER:--export-dynamic-symbol=XCreateWindow")
  target_link_libraries(runtime_platform PRIVATE ${CMAKE_DL_LIBS})
  target_sources(runtime_fonts PRIVATE ${font_source})
  target_link_libraries(runtime_display PUBLIC PkgConfig::GLEW OpenGL::GL OpenGL::GLU)
  target_link_libraries(runtime_host PRIVATE PkgConfig::GLUT PkgConfig::GLEW OpenGL::GL X11::X11)

  add_library(runtime INTERFACE)
  target_link_libraries(runtime INTERFACE ${top})
endfunction()
