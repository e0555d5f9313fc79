# Writes the install script of the newest version from the base script and
# the update scripts after it, so that a fresh install runs the very
# statements an update runs and the two cannot drift apart:
#   cmake -DBASE=orvalt--1.0.sql "-DUPDATES=orvalt--1.0--1.1.sql;..." -DOUT=orvalt--1.1.sql -P join_scripts.cmake
# Each update script's own guard (\echo ... \quit, for a file fed to psql by
# hand) is dropped: the base script's guard stands for the whole.
cmake_path(GET BASE FILENAME base_name)
set(joined "-- Made from ${base_name}")
foreach(update IN LISTS UPDATES)
  cmake_path(GET update FILENAME update_name)
  string(APPEND joined " and ${update_name}")
endforeach()
file(READ "${BASE}" base)
string(APPEND joined " by join_scripts.cmake.\n${base}")
foreach(update IN LISTS UPDATES)
  file(READ "${update}" text)
  string(REGEX REPLACE "\\\\echo [^\n]*\\\\quit\n" "" unguarded "${text}")
  if(unguarded STREQUAL text)
    message(FATAL_ERROR "${update} has no \\echo ... \\quit guard line")
  endif()
  string(APPEND joined "\n${unguarded}")
endforeach()
file(WRITE "${OUT}.tmp" "${joined}")
file(RENAME "${OUT}.tmp" "${OUT}")
