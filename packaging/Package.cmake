# The Debian package, built from a Release build with `cpack -G DEB` (or `cpack --preset
# release`): talmiro_<version>_<arch>.deb. It holds what `cmake --install` installs, less the
# licence text, which Debian's copyright file names instead.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talmiro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "talmiro maintainers <maintainers@users.noreply.c-seed-ce450c7e.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "classroom drill in English word building")
# CPack writes every CPACK_ variable into CPackConfig.cmake and reads it back from there; without
# verbatim values the quotes in the description would split it into a list there.
set(CPACK_VERBATIM_VARIABLES ON)
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A lesson for students who are learning English. A student logs in with a\n"
  "name and a class section, reads a short introduction to roots, prefixes and\n"
  "suffixes, and works through 48 words: for each word the student says whether\n"
  "it carries a prefix, a suffix or neither and names its part of speech, and a\n"
  "hint explains the word. A review shows every word taken apart, and a small\n"
  "downhill ski game closes the lesson.\n"
  "\n"
  "The scores and the wrong answers of each student are saved to a score file in\n"
  "the folder the program was started in, and a teacher's menu starts the program\n"
  "afresh for the next student. The program fills the screen of a graphical\n"
  "desktop (SDL2) or runs in a text terminal (ncurses).\n"
  "\n"
  "For the teacher, \"talmiro report\" gathers a class's score files into one\n"
  "page and two CSV files, and \"talmiro serve\" serves the lesson to the\n"
  "students' web browsers from the teacher's machine and collects every score\n"
  "file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(TALMIRO_HOMEPAGE_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TALMIRO_HOMEPAGE_URL})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window opens espeak-ng itself at the first word said aloud, which the libraries' scan
# cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libespeak-ng1")
set(CPACK_STRIP_FILES ON)
# The package installs where the program was configured to look for its files (the release
# preset configures /usr), so the paths built into it and stated in the man page are the
# package's own.
set(CPACK_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Every file installed without a component: all but the licence.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_TALMIRO_SOURCE_DATE_EPOCH_FILE ${TALMIRO_SOURCE_DATE_EPOCH_FILE})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/date_package_files.cmake)
include(CPack)
