# The application's artwork, made at build time from the one drawing orvane.svg: the PNG icons
# of every size the desktop asks for (laid out as the hicolor theme installs them) and the 32 by 32
# default window icon compiled into the program, so that all of them show the same picture.
# Sets ORVANE_ICON_SIZES, ORVANE_ICON_THEME_DIR (the generated hicolor tree), ORVANE_ICON_SOURCE
# (the generated C++ source defining orvane::DEFAULT_WINDOW_ICON_RGBA) and the target orvane_icons.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)

set(ORVANE_ICON_SIZES 16 24 32 48 64 128 256)
set(ORVANE_ARTWORK ${CMAKE_CURRENT_LIST_DIR}/orvane.svg)
set(ORVANE_ICON_THEME_DIR ${CMAKE_CURRENT_BINARY_DIR}/artwork/hicolor)

set(orvane_icon_files "")
foreach(size ${ORVANE_ICON_SIZES})
  set(png ${ORVANE_ICON_THEME_DIR}/${size}x${size}/apps/orvane.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_ICON_THEME_DIR}/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --format=png --output=${png} ${ORVANE_ARTWORK}
    DEPENDS ${ORVANE_ARTWORK}
    COMMENT "Drawing the ${size} px icon")
  list(APPEND orvane_icon_files ${png})
endforeach()
add_custom_target(orvane_icons ALL DEPENDS ${orvane_icon_files})

# The 32 px picture as straight RGBA bytes, rows from the top, then as a C++ array.
set(orvane_icon_rgba ${CMAKE_CURRENT_BINARY_DIR}/artwork/default_window_icon.rgba)
set(ORVANE_ICON_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/artwork/default_window_icon.cpp)
add_custom_command(OUTPUT ${ORVANE_ICON_SOURCE}
  COMMAND ${IMAGEMAGICK_CONVERT} ${ORVANE_ICON_THEME_DIR}/32x32/apps/orvane.png -depth 8 RGBA:${orvane_icon_rgba}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${orvane_icon_rgba} -DOUTPUT=${ORVANE_ICON_SOURCE} -DSIZE=32
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_rgba.cmake
  DEPENDS ${ORVANE_ICON_THEME_DIR}/32x32/apps/orvane.png ${CMAKE_CURRENT_LIST_DIR}/embed_rgba.cmake
  COMMENT "Compiling the default window icon into the program")
