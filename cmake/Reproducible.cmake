# Two builds of one commit give the same bytes, wherever the source and build folders are and
# whenever the build runs.

# Folder names stay out of the objects (debug information, __FILE__). The build folder comes
# second: it often lies inside the source folder, and the last matching map wins.
add_compile_options(
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)

# Every date the build writes (the man page, the files of the package) is the time of the last
# commit: SOURCE_DATE_EPOCH when the caller sets it, else the commit's time from git, else the
# time the changelog was last changed (a source tree without its history).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TALMIRO_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE TALMIRO_SOURCE_DATE_EPOCH
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_status
      ERROR_QUIET)
    if(NOT git_status EQUAL 0)
      set(TALMIRO_SOURCE_DATE_EPOCH "")
    endif()
    # A new commit or checkout configures again, so the dates follow it.
    execute_process(
      COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE git_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    if(git_dir AND EXISTS "${git_dir}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
    endif()
  endif()
  if(NOT TALMIRO_SOURCE_DATE_EPOCH)
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CHANGELOG TALMIRO_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()
if(NOT TALMIRO_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not "
    "'${TALMIRO_SOURCE_DATE_EPOCH}'")
endif()


# For cpack, which reads it when it packs.
set(TALMIRO_SOURCE_DATE_EPOCH_FILE ${PROJECT_BINARY_DIR}/source-date-epoch)
file(CONFIGURE OUTPUT ${TALMIRO_SOURCE_DATE_EPOCH_FILE} CONTENT "${TALMIRO_SOURCE_DATE_EPOCH}\n")
