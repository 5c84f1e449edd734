# Makes the tagged audio fixtures into OUT afresh (a half-made folder of an earlier run is removed).
# MODE, when given, is the script's option before OUT (--shared-libraries).
file(REMOVE_RECURSE ${OUT})
message(STATUS "making tag fixtures in ${OUT}")
execute_process(COMMAND /usr/bin/python3 ${SCRIPT} ${MODE} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE_RECURSE ${OUT})
  message(FATAL_ERROR "make-tag-fixtures.py failed (${result})")
endif()
