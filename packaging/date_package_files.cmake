# Runs inside cpack after the files are installed into its staging folder and before they are
# packed. cpack dates the package's archive members and files with SOURCE_DATE_EPOCH when it is
# set: here the last commit's time, as the build last configured found it. It is read from the
# build folder rather than from cpack's settings because cpack's own build step may have
# configured again since they were loaded (after a new commit).
file(READ "${CPACK_TALMIRO_SOURCE_DATE_EPOCH_FILE}" epoch)
string(STRIP "${epoch}" epoch)
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
