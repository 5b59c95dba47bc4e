# Fails when the kept translation file is not what lupdate makes of the windows' sources now: a
# text added, changed or removed in the code without the translation following it. The fix is
# scripts/update-translations, then an English text for every message it marks unfinished.
# The drive kinds' texts are the settings' own, marked for the translation where they are written.
file(GLOB sources ${SOURCE_DIR}/windows/*.cpp ${SOURCE_DIR}/windows/*.h)
list(APPEND sources ${SOURCE_DIR}/settings/SetPar.cpp)
configure_file(${TS_FILE} ${OUT_FILE} COPYONLY)
execute_process(COMMAND ${LUPDATE} -silent -locations none -no-obsolete ${sources} -ts ${OUT_FILE}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${rc})")
endif()
file(READ ${TS_FILE} kept)
file(READ ${OUT_FILE} made)
if(NOT kept STREQUAL made)
  message(FATAL_ERROR "${TS_FILE} does not follow the texts of windows/: run scripts/update-translations and translate what it marks unfinished")
endif()
