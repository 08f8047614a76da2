# The app for Windows: the same sources as on Linux (data, platform, toolkit, widgets, screens,
# app) built against the Qt kit of scripts/windows-kit into data\app.so, with the Windows
# program's services behind the platform interfaces, and the folder made to run as it is (Qt's
# DLLs and plugins, the mingw runtime and the fonts beside vornix.exe). Included by the Windows
# project (src/host/win32) when it is given a kit.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Sql)
find_package(QCoro6 0.12 REQUIRED COMPONENTS Core Network)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC OFF)

set(_src ${VORNIX_ROOT}/src)

# nlohmann-json is header-only: its folder is reached on its own, since /usr/include as a whole
# would put Linux headers in front of mingw's.
set(_nlohmann ${CMAKE_BINARY_DIR}/include-nlohmann)
if(NOT EXISTS ${_nlohmann}/nlohmann/json.hpp)
  file(MAKE_DIRECTORY ${_nlohmann})
  file(CREATE_LINK /usr/include/nlohmann ${_nlohmann}/nlohmann SYMBOLIC)
endif()
add_library(vornix_nlohmann INTERFACE)
target_include_directories(vornix_nlohmann SYSTEM INTERFACE ${_nlohmann})

# The generated build settings of the Linux build (addresses, key, version).
if(NOT EXISTS "${VORNIX_GENERATED_DIR}/build_config.h")
  message(FATAL_ERROR "VORNIX_GENERATED_DIR must hold the Linux build's build_config.h")
endif()

# The app's code passes C++ objects to Qt's DLLs, so it uses the shared mingw runtime as Qt does.
add_library(vornix_app_options INTERFACE)
target_compile_options(vornix_app_options INTERFACE -Wno-cast-function-type)
# QtKeychain is not part of the kit: the host's Credential Manager service stores the secrets.
target_compile_definitions(vornix_app_options INTERFACE VORNIX_NO_KEYCHAIN)

file(GLOB _platform CONFIGURE_DEPENDS ${_src}/platform/*.cpp ${_src}/platform/*.h)
add_library(vornix_platform STATIC ${_platform})
target_include_directories(vornix_platform PUBLIC ${_src})
target_link_libraries(vornix_platform PUBLIC vornix_app_options Qt6::Core Qt6::Network Qt6::Sql QCoro6::Core)

file(GLOB _data CONFIGURE_DEPENDS ${_src}/data/*.cpp ${_src}/data/*.h)
add_library(vornix_data STATIC ${_data})
set_source_files_properties(${_src}/data/build_settings.cpp PROPERTIES INCLUDE_DIRECTORIES ${VORNIX_GENERATED_DIR})
target_link_libraries(vornix_data PUBLIC vornix_platform Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network vornix_nlohmann)

file(GLOB _platform_gui CONFIGURE_DEPENDS ${_src}/platform/gui/*.cpp ${_src}/platform/gui/*.h
  ${_src}/platform/win32/qt/*.cpp ${_src}/platform/win32/qt/*.h)
add_library(vornix_platform_gui STATIC ${_platform_gui})
target_link_libraries(vornix_platform_gui PUBLIC vornix_platform Qt6::Gui Qt6::Widgets QCoro6::Core)

file(GLOB _toolkit CONFIGURE_DEPENDS ${_src}/toolkit/*.cpp ${_src}/toolkit/*.h ${_src}/toolkit/*.qrc)
add_library(vornix_toolkit STATIC ${_toolkit})
target_include_directories(vornix_toolkit PUBLIC ${_src})
target_link_libraries(vornix_toolkit PUBLIC vornix_app_options Qt6::Core Qt6::Gui Qt6::Widgets QCoro6::Core)

file(GLOB_RECURSE _ui CONFIGURE_DEPENDS ${_src}/widgets/*.cpp ${_src}/widgets/*.h ${_src}/screens/*.cpp
  ${_src}/screens/*.h ${_src}/app/*.cpp ${_src}/app/*.h)
list(FILTER _ui EXCLUDE REGEX ".*/app/(app_entry|win32_entry|win32_engine)\\.cpp$")
# No Qt Svg in the kit: the logo comes from the PNG the Linux build rendered.
if(NOT EXISTS "${VORNIX_LOGO_PNG}")
  message(FATAL_ERROR "VORNIX_LOGO_PNG must name the logo's PNG")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/logo_picture.qrc CONTENT
  "<RCC><qresource prefix=\"/assets\"><file alias=\"images/logo_icon.png\">${VORNIX_LOGO_PNG}</file></qresource></RCC>\n")
add_library(vornix_ui STATIC ${_ui} ${VORNIX_ROOT}/assets/assets.qrc ${CMAKE_BINARY_DIR}/generated/logo_picture.qrc)
target_include_directories(vornix_ui PUBLIC ${_src})
target_link_libraries(vornix_ui PUBLIC vornix_data vornix_toolkit vornix_platform_gui Qt6::Widgets)

# The engine: Qt under the host's window and message loop, the host's services behind the
# platform interfaces. Its tests run it with an app of their own.
add_library(vornix_engine STATIC ${_src}/app/win32_engine.cpp ${_src}/app/win32_engine.h)
target_include_directories(vornix_engine PUBLIC ${_src})
target_link_libraries(vornix_engine PUBLIC vornix_platform_gui Qt6::Widgets Qt6::CorePrivate Qt6::GuiPrivate shcore)

# data\app.so: the engine the program loads, the app inside it.
add_library(app SHARED ${_src}/app/app_entry.cpp ${_src}/app/win32_entry.cpp)
target_link_libraries(app PRIVATE vornix_ui vornix_engine)
target_link_options(app PRIVATE -Wl,--no-undefined)
set_target_properties(app PROPERTIES PREFIX "" OUTPUT_NAME app SUFFIX ".so"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/data
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# The folder runs as it is: what app.so and the plugins need from the kit is copied beside
# vornix.exe, and the fonts into data\fonts.
find_program(VORNIX_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
# DejaVu for the pages, and Noto Sans Sinhala UI and Tamil UI for the scripts DejaVu lacks (taken
# from Debian's packages that scripts/setup installs).
set(_fonts DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSans-Oblique.ttf DejaVuSans-BoldOblique.ttf
  DejaVuSansMono.ttf DejaVuSansMono-Bold.ttf)
set(_noto_fonts NotoSansSinhalaUI-Regular.ttf NotoSansSinhalaUI-Bold.ttf
  NotoSansTamilUI-Regular.ttf NotoSansTamilUI-Bold.ttf)
set(_font_files "")
foreach(font ${_fonts})
  list(APPEND _font_files /usr/share/fonts/truetype/dejavu/${font})
endforeach()
foreach(font ${_noto_fonts})
  list(APPEND _font_files /usr/share/fonts/truetype/noto/${font})
endforeach()
foreach(font ${_font_files})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing: scripts/setup installs it")
  endif()
endforeach()
set(VORNIX_DEPLOY_STAMP ${CMAKE_BINARY_DIR}/deploy.stamp)
set(VORNIX_PACKAGE_LIST ${CMAKE_BINARY_DIR}/package-files.txt)
add_custom_command(OUTPUT ${VORNIX_DEPLOY_STAMP} ${VORNIX_PACKAGE_LIST}
  COMMAND ${CMAKE_COMMAND} -DKIT=${VORNIX_WINDOWS_KIT} -DBIN=${CMAKE_BINARY_DIR}/bin
    -DOBJDUMP=${VORNIX_OBJDUMP} "-DFONTS=${_font_files}" -DLIST=${VORNIX_PACKAGE_LIST}
    -DSTAMP=${VORNIX_DEPLOY_STAMP} -P ${VORNIX_ROOT}/cmake/win32-deploy.cmake
  DEPENDS app vornix ${VORNIX_ROOT}/cmake/win32-deploy.cmake ${_font_files}
  COMMENT "Putting Qt, the runtime and the fonts beside vornix.exe"
  VERBATIM)
add_custom_target(vornix_deploy ALL DEPENDS ${VORNIX_DEPLOY_STAMP})

# The installer, packed from that folder with NSIS.
find_program(VORNIX_MAKENSIS makensis REQUIRED)
set(VORNIX_INSTALLER ${CMAKE_BINARY_DIR}/VornixSetup-${VORNIX_VERSION}.exe)
add_custom_command(OUTPUT ${VORNIX_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -DBIN=${CMAKE_BINARY_DIR}/bin -DLIST=${VORNIX_PACKAGE_LIST}
    -DSCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/installer.nsi -DVERSION=${VORNIX_VERSION} -DBUILD=${VORNIX_BUILD_NUMBER}
    -DICON=${VORNIX_ICON} -DOUT=${VORNIX_INSTALLER} -DMAKENSIS=${VORNIX_MAKENSIS}
    -P ${VORNIX_ROOT}/cmake/win32-installer.cmake
  DEPENDS ${VORNIX_DEPLOY_STAMP} ${VORNIX_PACKAGE_LIST} app vornix ${CMAKE_CURRENT_SOURCE_DIR}/installer.nsi
    ${VORNIX_ROOT}/cmake/win32-installer.cmake
  COMMENT "Packing VornixSetup-${VORNIX_VERSION}.exe"
  VERBATIM)
add_custom_target(vornix_installer ALL DEPENDS ${VORNIX_INSTALLER})
