# cmake -DGZIP=gzip -DSOURCE=… -DOUTPUT=….gz -P gzip.cmake: the best compression, no
# name or time in the header.
execute_process(COMMAND "${GZIP}" -9 -n -c "${SOURCE}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${SOURCE} could not be compressed")
endif()
