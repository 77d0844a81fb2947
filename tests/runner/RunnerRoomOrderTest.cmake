# The runner's rooms in their order: a file of a room includes files of its own room and of the rooms
# below it only, so that no include points back up, none goes round in a circle, and nothing below
# the command line sees it. Run by ctest as
#   cmake -DRUNNER_DIR=<the runner's folder> -DROOMS=cli,experiment,... -P RunnerRoomOrderTest.cmake
# with the rooms from the top down, as runner/CMakeLists.txt lists them in RUNNER_ROOMS; it fails
# naming every include out of order, and every file or include of a room that the order leaves out.

string(REPLACE "," ";" ROOMS "${ROOMS}")
list(LENGTH ROOMS count)
if(count LESS 2 OR NOT IS_DIRECTORY "${RUNNER_DIR}")
  message(FATAL_ERROR "give RUNNER_DIR, the runner's folder, and ROOMS, its rooms from the top down")
endif()

file(GLOB_RECURSE sources RELATIVE "${RUNNER_DIR}" "${RUNNER_DIR}/*.h" "${RUNNER_DIR}/*.cpp"
  "${RUNNER_DIR}/*.in")
set(faults "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+/" room "${source}")
  string(REPLACE "/" "" room "${room}")
  list(FIND ROOMS "${room}" level)
  if(level EQUAL -1)
    list(APPEND faults "runner/${source} is in no room of the order")
    continue()
  endif()
  file(STRINGS "${RUNNER_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]runner/")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<](runner/[^\">]*).*$" "\\1" included "${include}")
    string(REGEX MATCH "^runner/([^/]+)/" ignored "${included}")
    set(other "${CMAKE_MATCH_1}")
    list(FIND ROOMS "${other}" otherLevel)
    if(otherLevel EQUAL -1)
      list(APPEND faults "runner/${source} includes ${included}, which is in no room of the order")
    elseif(otherLevel LESS level)
      list(APPEND faults "runner/${source} includes ${included}: ${other} is above ${room}")
    endif()
  endforeach()
endforeach()

list(LENGTH sources files)
list(JOIN ROOMS ", " order)
if(faults)
  list(JOIN faults "\n  " said)
  message(FATAL_ERROR "the rooms from the top down are ${order}; out of order:\n  ${said}")
endif()
message(STATUS "${files} files: each room includes only itself and the rooms below it (${order})")
