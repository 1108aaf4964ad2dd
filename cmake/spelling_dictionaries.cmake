# Spelling dictionaries for the web view, converted at build time from the system's
# Hunspell files into the engine's format, in the qtwebengine_dictionaries folder next to
# the client, where the engine looks for them. A language whose Hunspell files are not
# installed, or that the converter rejects, is left out: it simply has no spell-check.
set(VARNO_HUNSPELL_DIR "/usr/share/hunspell" CACHE PATH "Folder of the Hunspell .dic/.aff files")
set(VARNO_DICTIONARIES_DIR "${CMAKE_BINARY_DIR}/qtwebengine_dictionaries")

# One dictionary per language of src/i18n/languages.def, by its engine name ("de-DE");
# the Hunspell files carry the same name with an underscore ("de_DE").
set(varno_languages_file "${CMAKE_SOURCE_DIR}/src/i18n/languages.def")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${varno_languages_file}")
file(STRINGS "${varno_languages_file}" varno_language_rows ENCODING UTF-8 REGEX "^VARNO_LANGUAGE\\(")
set(varno_field "\"([^\"]*)\" *")
set(varno_dictionaries)
foreach(row ${varno_language_rows})
  if(NOT row MATCHES "^VARNO_LANGUAGE\\( *${varno_field}, *${varno_field}, *${varno_field}, *${varno_field}, *${varno_field}\\)")
    message(FATAL_ERROR "${varno_languages_file}: cannot read the row ${row}")
  endif()
  list(APPEND varno_dictionaries "${CMAKE_MATCH_4}")
endforeach()

set(varno_bdic_files)
foreach(language ${varno_dictionaries})
  string(REPLACE "-" "_" source ${language})
  set(dic "${VARNO_HUNSPELL_DIR}/${source}.dic")
  if(NOT EXISTS "${dic}" OR NOT EXISTS "${VARNO_HUNSPELL_DIR}/${source}.aff")
    message(STATUS "No Hunspell dictionary for ${language}: no spell-check in that language")
    continue()
  endif()
  set(bdic "${VARNO_DICTIONARIES_DIR}/${language}.bdic")
  set(stamp "${CMAKE_BINARY_DIR}/dictionary-stamps/${language}.done")
  add_custom_command(
    OUTPUT "${stamp}"
    DEPENDS "${dic}" "${VARNO_HUNSPELL_DIR}/${source}.aff" "${CMAKE_CURRENT_LIST_DIR}/convert_dictionary.cmake"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VARNO_DICTIONARIES_DIR}" "${CMAKE_BINARY_DIR}/dictionary-stamps"
    COMMAND ${CMAKE_COMMAND} -DCONVERTER=$<TARGET_FILE:Qt6::qwebengine_convert_dict> "-DSOURCE=${dic}"
            "-DOUTPUT=${bdic}" "-DSTAMP=${stamp}" -P "${CMAKE_CURRENT_LIST_DIR}/convert_dictionary.cmake"
    COMMENT "Spelling dictionary ${language}"
    VERBATIM)
  list(APPEND varno_bdic_files "${stamp}")
endforeach()

add_custom_target(varno_dictionaries ALL DEPENDS ${varno_bdic_files})
