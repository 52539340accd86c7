# cmake -DMANDOC=... -DPAGE=tally.1 -DOUTPUT=TALLY.TXT -P manual-text.cmake
# Renders the manual page for Windows as plain ASCII text (no overstrike for bold or underline)
# with CR LF line ends, for Notepad and the DOS side of a board.
# With the number register WI set, the page gives its Windows examples.
file(READ ${PAGE} page)
file(WRITE ${OUTPUT}.1 ".nr WI 1\n${page}")
execute_process(COMMAND ${MANDOC} -Tascii -Owidth=78 ${OUTPUT}.1 OUTPUT_VARIABLE text
                RESULT_VARIABLE status)
file(REMOVE ${OUTPUT}.1)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc failed on ${PAGE}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
