# Makes the runner's manual page: help2man over PROGRAM's --help and --version, with INCLUDE's
# sections. --help's "Exit status:" paragraph is left out of the description, since INCLUDE's EXIT
# STATUS lists the same statuses, from the same table, where a manual page's reader looks for them.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
    ${HELP2MAN} --no-info --section=1 "--name=${NAME}" --include=${INCLUDE} --output=${OUTPUT} ${PROGRAM}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}: ${failed}")
endif()
file(READ ${OUTPUT} page)
set(heading ".SS \"Exit status:\"\n")
string(FIND "${page}" "${heading}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${OUTPUT} has no ${heading}")
endif()
string(SUBSTRING "${page}" 0 ${start} before)
string(SUBSTRING "${page}" ${start} -1 rest)
string(LENGTH "${heading}" length)
string(SUBSTRING "${rest}" ${length} -1 rest)
string(REGEX MATCH "\n\\.S[HS] .*" after "\n${rest}")
string(SUBSTRING "${after}" 1 -1 after)
file(WRITE ${OUTPUT} "${before}${after}")
