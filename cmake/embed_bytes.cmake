# Writes the bytes of INPUT as a C++ array NAME (and NAME_size) in namespace
# racetrack, to OUTPUT: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_bytes.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 16 bytes.
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Made by the build from ${NAME}'s file; not to be edited.
#include <cstddef>

namespace racetrack {

extern const unsigned char ${NAME}[] = {
${bytes}
};
extern const std::size_t ${NAME}_size = ${size};

}  // namespace racetrack
")
