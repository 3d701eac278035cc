# cmake -DINPUT=<file> -DOUTPUT=<file> -DNAME=<identifier> -P EmbedText.cmake
# Writes OUTPUT as a C++ fragment that defines `constexpr char NAME[]`, the bytes of INPUT followed by
# a terminating zero, so that a text file (a GLSL kernel) is built into the program unchanged.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the one long line every 24 bytes so that compilers and editors stay comfortable (CMake's
# regular expressions have no counted repetition).
string(REPEAT "0x[0-9a-f][0-9a-f]," 24 row)
string(REGEX REPLACE "(${row})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp "// Made by cmake/EmbedText.cmake from ${INPUT}; do not edit.\n"
                          "constexpr char ${NAME}[] = {\n${bytes}0x00};\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
