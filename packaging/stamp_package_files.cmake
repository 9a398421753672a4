# Runs inside cpack, after the files are installed into the staging folder and before they are
# packed: every file and folder gets the last commit's time, so that two builds of one commit
# give the same package whenever they run.
if(NOT CPACK_SOURCE_DATE_EPOCH_OF_PACKAGE)
  message(FATAL_ERROR "no date to stamp the package's files with")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
list(APPEND staged "${CPACK_TEMPORARY_DIRECTORY}")
execute_process(
  COMMAND touch --no-dereference --date=@${CPACK_SOURCE_DATE_EPOCH_OF_PACKAGE} ${staged}
  COMMAND_ERROR_IS_FATAL ANY)
