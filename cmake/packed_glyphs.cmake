# packed_glyphs(<out_var> <source_root>): a rule that turns the packed glyph
# binaries into a generated C++ source; its path goes into <out_var>.
function(packed_glyphs out_var source_root)
  set(font_dir ${source_root}/runtime/display/fonts)
  set(generated ${CMAKE_BINARY_DIR}/generated/packed_glyphs.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DINPUT_8X8=${font_dir}/font8x8.bin -DINPUT_8X16=${font_dir}/font8x16.bin
            -DOUTPUT=${generated} -P ${source_root}/cmake/embed_glyphs.cmake
    DEPENDS ${font_dir}/font8x8.bin ${font_dir}/font8x16.bin ${source_root}/cmake/embed_glyphs.cmake
    COMMENT "Embedding packed glyph tables")
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()
