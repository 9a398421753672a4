# The package's settings as cpack reads them back from the build's CPackConfig.cmake (not as
# Package.cmake wrote them): the description whole, and the package installing where the
# program was configured to find its files.
# The program itself must look for the lesson where the man page says.
#   cmake -DCONFIG=build/CPackConfig.cmake -DINSTALL_PREFIX=... -DWEB_ROOT=... -DMAN_PAGE=...
#     -DPROGRAM=build/talmiro -P cpack_config_check.cmake
include(${CONFIG})

string(FIND "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" ";" semicolon)
if(NOT semicolon EQUAL -1)
  message(FATAL_ERROR "the description reads back as a list: ${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
endif()
foreach(phrase "\"talmiro report\" gathers" "\"talmiro serve\" serves" "collects every score\nfile.")
  string(FIND "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" "${phrase}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the description lacks '${phrase}': ${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  endif()
endforeach()

if(NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL INSTALL_PREFIX)
  message(FATAL_ERROR "the package installs in ${CPACK_PACKAGING_INSTALL_PREFIX}, the program "
    "was configured for ${INSTALL_PREFIX}")
endif()
string(FIND "${WEB_ROOT}" "${INSTALL_PREFIX}/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the lesson's folder ${WEB_ROOT} is not under ${INSTALL_PREFIX}")
endif()
file(READ ${MAN_PAGE} man)
string(FIND "${man}" ".IR ${WEB_ROOT} ," at)
if(at EQUAL -1)
  message(FATAL_ERROR "the man page does not state the default web folder ${WEB_ROOT}")
endif()
execute_process(COMMAND ${PROGRAM} serve --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
string(FIND "${help}" "(default: ${WEB_ROOT})" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "talmiro serve --help (status ${status}) gives another default web "
    "folder than ${WEB_ROOT}:\n${help}")
endif()
