# Read by cpack before it packs. cpack dates the package's archive members and files with
# SOURCE_DATE_EPOCH when it is set: the last commit's time, found when the build was configured,
# so that two builds of one commit give the same package whenever they run.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TALMIRO_SOURCE_DATE_EPOCH}")
