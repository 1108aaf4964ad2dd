# Spelling dictionaries for the web view, converted at build time from the system's
# Hunspell files into the engine's format, in the qtwebengine_dictionaries folder next to
# the client, where the engine looks for them. A language whose Hunspell files are not
# installed, or that the converter rejects, is left out: it simply has no spell-check.
set(VARNO_HUNSPELL_DIR "/usr/share/hunspell" CACHE PATH "Folder of the Hunspell .dic/.aff files")
set(VARNO_DICTIONARIES_DIR "${CMAKE_BINARY_DIR}/qtwebengine_dictionaries")

# hunspell name -> the engine's language name (as spellCheckDictionary gives it)
set(varno_dictionaries
  en_US:en-US fr_FR:fr-FR es_ES:es-ES de_DE:de-DE it_IT:it-IT pt_PT:pt-PT nl_NL:nl-NL pl_PL:pl-PL
  da_DK:da-DK)

set(varno_bdic_files)
foreach(pair ${varno_dictionaries})
  string(REPLACE ":" ";" names ${pair})
  list(GET names 0 source)
  list(GET names 1 language)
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
