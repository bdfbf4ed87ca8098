# Writes the catalogue template OUT from the marked texts of the sources under SRC and of
# the dialogs of res/*.xrc (through wxrc -g into WORK). Run with cmake -P; the `pot` target
# and the template test both run it. Locations name the file only, so that an edit that
# moves a text to another line leaves the template as it is.
foreach(var SRC OUT WORK XGETTEXT WXRC VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_pot.cmake needs -D${var}=...")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})
file(GLOB xrcs RELATIVE ${SRC} ${SRC}/res/*.xrc)
list(SORT xrcs)
execute_process(COMMAND ${WXRC} -g ${xrcs} -o ${WORK}/xrc_texts.cpp WORKING_DIRECTORY ${SRC}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wxrc -g failed")
endif()
set(sources "")
foreach(dir app cli image net platform protocol sim workflow)
  file(GLOB_RECURSE found RELATIVE ${SRC} ${SRC}/${dir}/*.cpp ${SRC}/${dir}/*.h)
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
execute_process(
  COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS:
          --add-location=file --package-name=quorvel --package-version=${VERSION}
          --msgid-bugs-address=devel@quorvel.org --keyword=_ --keyword=N_ --keyword=Tr
          --keyword=TrN:1,2 --keyword=Translate --keyword=TranslatePlural:1,2 --keyword=Tx --keyword=TxWx --keyword=wxPLURAL:1,2 --keyword=wxTRANSLATE
          --flag=Tr:1:c-format --flag=TrN:1:c-format --flag=TrN:2:c-format
          --output=${OUT} ${sources} ${WORK}/xrc_texts.cpp
  WORKING_DIRECTORY ${SRC} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()
# The dialogs' texts are named by their own files, not by the generated one.
file(READ ${OUT} pot)
string(REPLACE "${WORK}/xrc_texts.cpp" "res/*.xrc" pot "${pot}")
file(WRITE ${OUT} "${pot}")
