# Warnings for every build (the main one and the fuzz targets'): -Wall
# -Wextra, and with WARNINGS_AS_ERRORS=ON (script/test and script/fuzz turn
# it on) each warning fails the build.
option(WARNINGS_AS_ERRORS "Fail the build on any compiler warning" OFF)
add_compile_options(-Wall -Wextra)
if(WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
