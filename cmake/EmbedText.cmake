# cmake -DINPUT=<file> -DOUTPUT=<file> -DNAME=<identifier> -P EmbedText.cmake
# Writes OUTPUT as a C++ fragment that defines `constexpr char NAME[]`, the text of INPUT unchanged, as
# one raw string literal (a byte array of the same text compiles many times slower).
file(READ ${INPUT} text)
string(FIND "${text}" ")pelto_embedded\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the raw string delimiter of EmbedText.cmake")
endif()
file(WRITE ${OUTPUT}.tmp "// Made by cmake/EmbedText.cmake from ${INPUT}; do not edit.\n"
                          "constexpr char ${NAME}[] = R\"pelto_embedded(${text})pelto_embedded\";\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
