# Converts one Hunspell dictionary; a dictionary the converter rejects is left out (that
# language has no spell-check) instead of failing the build. The stamp marks it done.
# cmake -DCONVERTER=… -DSOURCE=….dic -DOUTPUT=….bdic -DSTAMP=… -P convert_dictionary.cmake
execute_process(COMMAND "${CONVERTER}" "${SOURCE}" "${OUTPUT}"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(STATUS "${SOURCE} could not be converted: no spell-check in that language")
endif()
file(TOUCH "${STAMP}")
