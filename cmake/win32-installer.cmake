# Builds the installer VornixSetup-<version>.exe with NSIS from the program's folder (cmake -P):
#   BIN       the folder of vornix.exe
#   LIST      the program's files in it, one relative path a line (written by win32-deploy.cmake)
#   SCRIPT    src/host/win32/installer.nsi
#   VERSION   major.minor.patch;  BUILD  the build number
#   ICON      the program's icon;  OUT  the installer to write;  MAKENSIS  the compiler
cmake_policy(VERSION 3.25)
foreach(var BIN LIST SCRIPT VERSION BUILD ICON OUT MAKENSIS)
  if(NOT ${var})
    message(FATAL_ERROR "win32-installer: ${var} is not set")
  endif()
endforeach()

file(STRINGS "${LIST}" files)
list(SORT files)
get_filename_component(work "${OUT}" DIRECTORY)
set(nsh "${work}/installer-files.nsh")

# Install: each file into its folder. Uninstall: each file, then each folder (deepest first)
# only if it is empty then.
set(install "")
set(remove "")
set(folders "")
set(current "")
foreach(file ${files})
  get_filename_component(folder "${file}" DIRECTORY)
  string(REPLACE "/" "\\" wfolder "${folder}")
  string(REPLACE "/" "\\" wfile "${file}")
  if(NOT folder STREQUAL current OR NOT install)
    if(folder)
      string(APPEND install "  SetOutPath \"$INSTDIR\\${wfolder}\"\n")
    else()
      string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    endif()
    set(current "${folder}")
  endif()
  string(APPEND install "  File \"${BIN}/${file}\"\n")
  string(APPEND remove "  Delete \"$INSTDIR\\${wfile}\"\n")
  while(folder)
    list(APPEND folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder ${folders})
  string(REPLACE "/" "\\" wfolder "${folder}")
  string(APPEND remove "  RMDir \"$INSTDIR\\${wfolder}\"\n")
endforeach()
file(WRITE "${nsh}" "!ifdef INSTALL_FILES\n${install}!endif\n!ifdef UNINSTALL_FILES\n${remove}!endif\n")

execute_process(
  COMMAND "${MAKENSIS}" -V2 -NOCD "-DVERSION=${VERSION}" "-DBUILD=${BUILD}" "-DFILES=${nsh}"
    "-DICON=${ICON}" "-DOUTFILE=${OUT}" "${SCRIPT}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "win32-installer: makensis failed (${result})")
endif()
