# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the tool's manual page: cmake -DTOOL=... -DOUTPUT=... -P manpage.cmake
execute_process(COMMAND ${TOOL} --man-page
                OUTPUT_FILE ${OUTPUT}.tmp
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "pictavo --man-page failed: ${result}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
