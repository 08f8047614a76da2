# Precompiled headers, off unless VORNIX_PCH is on. Parsing the Qt, QCoro and nlohmann headers
# takes up to half of a unit's compile time, so each set below is compiled once, by a small donor
# target, and the libraries, tests and tools reuse it. GCC's precompiled headers of these are
# 150 to 250 MB, though, and each unit maps all of it: on our virtual machines, where a page fault
# is slow, that cost as much as the parsing it saved (a unit's system time went from 1 s to 4-7 s),
# so it pays only where page faults are cheap (-DVORNIX_PCH=ON).
# GCC takes a precompiled header only where every macro defined when it was made is defined the
# same way, so a donor links Qt6::Core alone (whose defines every target has) and takes the other
# libraries' include folders without their QT_*_LIB defines, which the headers here do not test.
# QtTest does test them, so the test donors define the ones their tests have.

set(VORNIX_PCH_CORE
  <algorithm> <array> <chrono> <cmath> <functional> <map> <memory> <optional> <stdexcept> <string>
  <utility> <vector>
  <QByteArray> <QCoreApplication> <QCryptographicHash> <QDateTime> <QDebug> <QDir> <QElapsedTimer>
  <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject> <QPair> <QPointer> <QRegularExpression> <QSet>
  <QStandardPaths> <QString> <QStringList> <QStringView> <QTimer> <QUrl> <QUrlQuery> <QVariant>
  <QHostAddress> <QHttpMultiPart> <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>
  <QCoroTask> <QCoroSignal> <QCoroTimer> <QCoroNetworkReply>
  <nlohmann/json.hpp>)
set(VORNIX_PCH_CORE_INCLUDES Qt6::Network QCoro6::Core QCoro6::Network nlohmann_json::nlohmann_json)

set(VORNIX_PCH_WIDGETS ${VORNIX_PCH_CORE}
  <QApplication> <QColor> <QEvent> <QFont> <QFontMetrics> <QGridLayout> <QHBoxLayout> <QIcon> <QImage>
  <QKeyEvent> <QLabel> <QLineEdit> <QMouseEvent> <QPainter> <QPainterPath> <QPixmap> <QPushButton>
  <QScrollArea> <QToolButton> <QVBoxLayout> <QVariantAnimation> <QWidget>)
set(VORNIX_PCH_WIDGETS_INCLUDES ${VORNIX_PCH_CORE_INCLUDES} Qt6::Gui Qt6::Widgets)

# The QtTest umbrella drags in all of QtCore and made the header half as large again.
set(VORNIX_PCH_TEST <QTest> <QSignalSpy> <QTemporaryDir> <QProcess>)

# An object library that only compiles the precompiled header of HEADERS: it links LINK, finds the
# headers in the include folders of INCLUDES_OF and defines DEFINES.
function(vornix_pch_donor name)
  if(NOT VORNIX_PCH)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;LINK;INCLUDES_OF;DEFINES")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Carries the precompiled header of ${name}.\n")
  add_library(${name} OBJECT ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
  target_link_libraries(${name} PRIVATE Qt6::Core ${arg_LINK})
  foreach(library ${arg_INCLUDES_OF})
    target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_compile_definitions(${name} PRIVATE ${arg_DEFINES})
  target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
endfunction()

function(vornix_reuse_pch donor)
  if(NOT VORNIX_PCH OR CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  foreach(target ${ARGN})
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
endfunction()

if(NOT VORNIX_PCH)
  # No donors either; vornix_pch_donor() is then a no-op as well.
  return()
endif()
vornix_pch_donor(vornix_pch_core HEADERS ${VORNIX_PCH_CORE} INCLUDES_OF ${VORNIX_PCH_CORE_INCLUDES})
vornix_pch_donor(vornix_pch_widgets HEADERS ${VORNIX_PCH_WIDGETS} INCLUDES_OF ${VORNIX_PCH_WIDGETS_INCLUDES})
