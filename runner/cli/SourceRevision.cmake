# Run at every build: writes OUTPUT from TEMPLATE with the source tree's revision. configure_file leaves
# the file untouched when the revision is the same, so nothing that uses it is rebuilt.
set(SOURCE_REVISION unknown)
# Only the tree's own .git: a tarball unpacked inside another checkout must not take that one's revision.
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty
    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND revision)
    set(SOURCE_REVISION ${revision})
  endif()
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
