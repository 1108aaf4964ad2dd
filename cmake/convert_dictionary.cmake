# Converts one Hunspell dictionary; a dictionary the converter rejects is left out (that
# language has no spell-check) instead of failing the build. The stamp marks it done.
# cmake -DCONVERTER=… -DSOURCE=….dic -DOUTPUT=….bdic -DSTAMP=… -P convert_dictionary.cmake
execute_process(COMMAND "${CONVERTER}" "${SOURCE}" "${OUTPUT}"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  # Some dictionaries (Danish) give words morphological fields longer than the engine's
  # format holds. Spell-checking needs only "word/flags": convert a copy without them.
  get_filename_component(name "${SOURCE}" NAME_WE)
  get_filename_component(folder "${SOURCE}" DIRECTORY)
  get_filename_component(stamps "${STAMP}" DIRECTORY)
  set(plain "${stamps}/plain/${name}")
  file(READ "${SOURCE}" words)
  string(REGEX REPLACE "([^\n\t ]+)[\t ][^\n]*" "\\1" words "${words}")
  file(WRITE "${plain}.dic" "${words}")
  file(COPY_FILE "${folder}/${name}.aff" "${plain}.aff")
  execute_process(COMMAND "${CONVERTER}" "${plain}.dic" "${OUTPUT}"
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(STATUS "${SOURCE} could not be converted: no spell-check in that language")
endif()
file(TOUCH "${STAMP}")
