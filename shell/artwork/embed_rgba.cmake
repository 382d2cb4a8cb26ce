# Writes a square RGBA picture (raw bytes in INPUT, SIZE pixels on a side) as the C++ definition
# of orvane::DEFAULT_WINDOW_ICON_RGBA into OUTPUT. A file of the wrong length stops the build.
# Run as: cmake -DINPUT=... -DOUTPUT=... -DSIZE=... -P embed_rgba.cmake
file(SIZE ${INPUT} length)
math(EXPR expected "${SIZE} * ${SIZE} * 4")
if(NOT length EQUAL expected)
  message(FATAL_ERROR "${INPUT} holds ${length} bytes, a ${SIZE} px RGBA picture has ${expected}")
endif()

file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# One picture row (SIZE pixels of four bytes, each "0x??," five characters) per source line.
math(EXPR row_chars "${SIZE} * 4 * 5")
set(rows "")
string(LENGTH "${bytes}" total)
set(offset 0)
while(offset LESS total)
  string(SUBSTRING "${bytes}" ${offset} ${row_chars} row)
  string(APPEND rows "    ${row}\n")
  math(EXPR offset "${offset} + ${row_chars}")
endwhile()

file(WRITE ${OUTPUT}.tmp
"// Made at build time from shell/artwork/orvane.svg (its ${SIZE} px rendering); edit the drawing, not this file.
#include \"default_window_icon.h\"

namespace orvane {

const std::array<unsigned char, DEFAULT_WINDOW_ICON_SIZE * DEFAULT_WINDOW_ICON_SIZE * 4>
    DEFAULT_WINDOW_ICON_RGBA = {
${rows}};

}  // namespace orvane
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
