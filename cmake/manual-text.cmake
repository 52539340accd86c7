# cmake -DMANDOC=... -DPAGE=tally.1 -DOUTPUT=TALLY.TXT -P manual-text.cmake
# Renders the manual page as plain ASCII text (no overstrike for bold or underline) with CR LF
# line ends, for Notepad and the DOS side of a board.
execute_process(COMMAND ${MANDOC} -Tascii -Owidth=78 ${PAGE} OUTPUT_VARIABLE text
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc failed on ${PAGE}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
