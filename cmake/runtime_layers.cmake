# runtime_layers(<source_root> <generated glyph source>): one static library
# per layer of the runtime, each linking only the layers below it. A layer's
# own link does not stop an upward call (a program's final link has every
# layer): script/check-layers finds such calls in these libraries' symbols.
# From the bottom:
#   runtime_platform     Linux, X11 and the dialogs
#   runtime_base         flags, errors, low memory, variables, traps
#   runtime_strings      string descriptors and number text
#   runtime_fonts        glyph and colour tables
#   runtime_text_screen  pages and PRINT
#   runtime_display      frame builder, presenter, textures and renderer
#   runtime_keyboard     key intake, queues, INPUT
#   runtime_host         start-up, threads, main loop, the window
# `runtime` stands for the whole runtime (the host and all below).
# script/check-layers checks the same order on the include and call edges.
function(runtime_layers source_root font_source)
  set(r ${source_root}/runtime)
  find_package(Threads REQUIRED)
  find_package(PkgConfig REQUIRED)
  find_package(OpenGL REQUIRED)
  find_package(X11 REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
  pkg_check_modules(GLUT REQUIRED IMPORTED_TARGET glut)

  file(GLOB platform_sources CONFIGURE_DEPENDS ${r}/platform/*.cpp)
  add_library(runtime_platform STATIC ${platform_sources})
  target_include_directories(runtime_platform PUBLIC ${source_root})
  # GLUT for the key numbers the window's X key events are mapped to.
target_link_libraries(runtime_platform PUBLIC Threads::Threads PRIVATE PkgConfig::SDL2 PkgConfig::GLUT X11::X11 X11::Xext)

  file(GLOB base_sources CONFIGURE_DEPENDS ${r}/core/*.cpp)
  add_library(runtime_base STATIC ${base_sources})
  target_link_libraries(runtime_base PUBLIC runtime_platform)

  file(GLOB string_sources CONFIGURE_DEPENDS ${r}/strings/*.cpp)
  add_library(runtime_strings STATIC ${string_sources})
  target_link_libraries(runtime_strings PUBLIC runtime_base)

  file(GLOB font_sources CONFIGURE_DEPENDS ${r}/display/fonts/*.cpp)
  add_library(runtime_fonts STATIC ${font_sources} ${font_source})
  target_link_libraries(runtime_fonts PUBLIC runtime_base)

  file(GLOB text_screen_sources CONFIGURE_DEPENDS ${r}/text_screen/*.cpp)
  add_library(runtime_text_screen STATIC ${text_screen_sources})
  target_link_libraries(runtime_text_screen PUBLIC runtime_strings runtime_fonts)

  file(GLOB display_sources CONFIGURE_DEPENDS ${r}/display/*.cpp)
  add_library(runtime_display STATIC ${display_sources})
  target_link_libraries(runtime_display PUBLIC runtime_text_screen PkgConfig::GLEW OpenGL::GL OpenGL::GLU)

  file(GLOB keyboard_sources CONFIGURE_DEPENDS ${r}/keyboard/*.cpp)
  add_library(runtime_keyboard STATIC ${keyboard_sources})
  target_link_libraries(runtime_keyboard PUBLIC runtime_display)

  file(GLOB host_sources CONFIGURE_DEPENDS ${r}/core/host/*.cpp)
  add_library(runtime_host STATIC ${host_sources})
  target_link_libraries(runtime_host PUBLIC runtime_keyboard PRIVATE PkgConfig::GLUT PkgConfig::GLEW OpenGL::GL X11::X11)

  add_library(runtime INTERFACE)
  target_link_libraries(runtime INTERFACE runtime_host)
endfunction()
