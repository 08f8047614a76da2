# Makes the Windows program's folder run as it is (cmake -P):
#   KIT      the Qt kit of scripts/windows-kit
#   BIN      the folder of vornix.exe, with data\app.so
#   OBJDUMP  mingw's objdump, to read what each DLL imports
#   FONTS    font files for data\fonts
#   LIST     written: the program's files in BIN, one relative path a line (what the installer packs)
#   STAMP    touched when done
# The plugins the app needs are copied into their folders beside vornix.exe (Qt looks for them
# in the program's folder), then every DLL that app.so and those plugins import, directly or
# not, that the kit or its runtime folder holds. What neither holds is the system's own.
cmake_policy(VERSION 3.25)
foreach(var KIT BIN OBJDUMP LIST STAMP)
  if(NOT ${var})
    message(FATAL_ERROR "win32-deploy: ${var} is not set")
  endif()
endforeach()

# Copies a DLL of the kit without its debug information (a third of the installer otherwise).
string(REGEX REPLACE "objdump$" "strip" STRIP "${OBJDUMP}")
function(deploy_dll source destination)
  if(NOT EXISTS "${destination}" OR "${source}" IS_NEWER_THAN "${destination}")
    execute_process(COMMAND "${STRIP}" --strip-unneeded -o "${destination}" "${source}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "win32-deploy: cannot copy ${source}")
    endif()
  endif()
endfunction()

set(plugins "")
set(package vornix.exe data/app.so)
foreach(folder platforms styles imageformats sqldrivers tls networkinformation)
  file(GLOB found "${KIT}/plugins/${folder}/*.dll")
  # Only the SQLite driver; the mock TLS and network backends are not for the program.
  if(folder STREQUAL "sqldrivers")
    list(FILTER found INCLUDE REGEX "qsqlite\\.dll$")
  elseif(folder STREQUAL "platforms")
    list(FILTER found INCLUDE REGEX "qwindows\\.dll$")
  endif()
  if(found)
    file(MAKE_DIRECTORY "${BIN}/${folder}")
  endif()
  foreach(plugin ${found})
    get_filename_component(name "${plugin}" NAME)
    deploy_dll("${plugin}" "${BIN}/${folder}/${name}")
    list(APPEND plugins "${BIN}/${folder}/${name}")
    list(APPEND package "${folder}/${name}")
  endforeach()
endforeach()
if(NOT EXISTS "${BIN}/platforms/qwindows.dll")
  message(FATAL_ERROR "win32-deploy: the kit has no Windows platform plugin")
endif()

# The kit's DLLs by lower-case name: Windows names are not case-sensitive, this file system is.
file(GLOB candidates "${KIT}/bin/*.dll" "${KIT}/runtime/*.dll")
foreach(dll ${candidates})
  get_filename_component(name "${dll}" NAME)
  string(TOLOWER "${name}" lower)
  set("kit_${lower}" "${dll}")
endforeach()
set(system_dlls kernel32 user32 gdi32 advapi32 shell32 ole32 oleaut32 comdlg32 imm32 winmm ws2_32
  version dwmapi uxtheme shcore setupapi netapi32 userenv wtsapi32 crypt32 secur32 ncrypt bcrypt
  iphlpapi dnsapi mpr opengl32 d3d9 d3d11 d3d12 dxgi dwrite d2d1 msvcrt ntdll authz winhttp rpcrt4
  comctl32 shlwapi wininet winspool.drv dcomp normaliz wldap32 cfgmgr32 propsys windowscodecs
  oleacc mscms uiautomationcore)

# Walks the imports: each DLL the kit has is copied once and its own imports followed.
set(queue "${BIN}/data/app.so" ${plugins})
set(seen "")
while(queue)
  list(POP_FRONT queue binary)
  execute_process(COMMAND "${OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "win32-deploy: cannot read ${binary}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  foreach(line ${imports})
    string(REGEX REPLACE "^DLL Name: *" "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" lower)
    if(lower IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${lower}")
    if(DEFINED "kit_${lower}")
      set(dll "${kit_${lower}}")
      get_filename_component(file "${dll}" NAME)
      deploy_dll("${dll}" "${BIN}/${file}")
      list(APPEND package "${file}")
      list(APPEND queue "${dll}")
    else()
      string(REGEX REPLACE "\\.dll$" "" stem "${lower}")
      if(NOT stem IN_LIST system_dlls AND NOT lower MATCHES "^(api|ext)-ms-")
        message(FATAL_ERROR "win32-deploy: ${binary} needs ${name}, which neither the kit nor Windows has")
      endif()
    endif()
  endforeach()
endwhile()

file(MAKE_DIRECTORY "${BIN}/data/fonts")
foreach(font ${FONTS})
  get_filename_component(name "${font}" NAME)
  file(COPY_FILE "${font}" "${BIN}/data/fonts/${name}" ONLY_IF_DIFFERENT)
  list(APPEND package "data/fonts/${name}")
endforeach()
list(JOIN package "\n" lines)
file(WRITE "${LIST}" "${lines}\n")
file(TOUCH "${STAMP}")
