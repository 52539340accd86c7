# cmake -DINPUT=README.md -DOUTPUT=README.TXT -P dos-text.cmake
# Copies a text with CR LF line ends, for Notepad and the DOS side of a board.
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
