# A faster clean build: precompiled headers, fewer translation units, no needless moc runs.
#
# Precompiled headers. Most of a translation unit's time here went into parsing the same Qt,
# GoogleTest and standard headers again. Four headers are compiled once each and reused
# (REUSE_FROM) by every target of their kind; a target gets the one that matches what it links:
#   sirtan_pch_core          the standard library and QtCore     (logic libraries, tools)
#   sirtan_pch_widgets       the above with QtGui and QtWidgets  (window libraries, programs)
#   sirtan_pch_test          sirtan_pch_core with GoogleTest     (test programs)
#   sirtan_pch_test_widgets  sirtan_pch_widgets with GoogleTest  (window tests)
# Targets that do not link Qt (the tone decoder, the byte codecs) get none, so that a header
# they must not depend on never reaches them. GCC takes a precompiled header only when the
# compiling flags match the ones it was made with; -Winvalid-pch (added by CMake) reports a
# mismatch, which the warning-free build forbids.
#
# Moc. AUTOMOC is switched off for the targets in which it would find nothing to do.
#
# Unity build. A library or program (not a test program, see below) is compiled as a few
# larger translation units (SIRTAN_UNITY_BATCH sources each), so its own headers and the
# inline Qt code it uses are compiled once per batch instead of once per source. A source that
# cannot share a translation unit gets the standard SKIP_UNITY_BUILD_INCLUSION property.
#
# Switches: -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON, -DSIRTAN_UNITY_BUILD=OFF (every source still
# includes what it uses, so the tree builds either way); a target opts out with the standard
# DISABLE_PRECOMPILE_HEADERS or UNITY_BUILD properties set before this runs.

option(SIRTAN_UNITY_BUILD "Compile each target's sources in a few larger translation units" ON)
set(SIRTAN_UNITY_BATCH 8 CACHE STRING "Sources per translation unit of the unity build")

set(sirtan_pch_std
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstring> <deque>
  <functional> <map> <memory> <mutex> <optional> <set> <stdexcept> <string> <thread>
  <utility> <vector>)
set(sirtan_pch_qtcore
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
  <QHash> <QList> <QMap> <QObject> <QPointer> <QRegularExpression> <QString> <QStringList>
  <QTemporaryDir> <QTextStream> <QThread> <QTimer> <QVariant>)
set(sirtan_pch_qtwidgets
  <QAction> <QColor> <QImage> <QKeyEvent> <QPainter>
  <QApplication> <QCheckBox> <QComboBox> <QDateEdit> <QDialog> <QGridLayout> <QGroupBox>
  <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QMessageBox>
  <QPlainTextEdit> <QPushButton> <QTabWidget> <QTableWidget> <QTextEdit> <QTimeEdit>
  <QVBoxLayout> <QWidget>)

# One provider target per header: an empty library with the flags its users compile with.
function(sirtan_pch_provider name headers libs)
  set(src ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// Holds the precompiled header ${name}.\n")
  endif()
  add_library(${name} STATIC ${src})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${libs})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Appends to out_var every library that target links, directly or through our own libraries
# (imported targets such as Qt6::Widgets are listed, not entered).
function(sirtan_pch_link_closure target out_var)
  set(seen ${${out_var}})
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    set(libs)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${t} LINK_LIBRARIES)
    endif()
    get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS libs ilibs)
      if(l AND NOT l MATCHES "NOTFOUND$" AND NOT l IN_LIST seen)
        list(APPEND seen ${l})
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# Sets out_var to TRUE when moc has work in target: a source, or the header beside a source,
# declares a Q_OBJECT, Q_GADGET or Q_NAMESPACE (the files AUTOMOC itself looks at).
function(sirtan_needs_moc target out_var)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(src IN LISTS srcs)
    if(src MATCHES "\\$<")
      set(${out_var} TRUE PARENT_SCOPE)
      return()
    endif()
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${dir})
    get_filename_component(stem ${path} NAME_WLE)
    get_filename_component(folder ${path} DIRECTORY)
    foreach(f ${path} ${folder}/${stem}.h ${folder}/${stem}.hpp ${folder}/${stem}_p.h)
      if(EXISTS ${f} AND NOT IS_DIRECTORY ${f})
        file(STRINGS ${f} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(hits)
          set(${out_var} TRUE PARENT_SCOPE)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out_var} FALSE PARENT_SCOPE)
endfunction()

function(sirtan_pch_targets_in dir out_var)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    sirtan_pch_targets_in(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

# Applies the above to every target of the tree. Called once, after all targets are defined.
function(sirtan_speed_up_build)
  set(pch_on ON)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    set(pch_on OFF)
  endif()
  if(pch_on)
    sirtan_pch_provider(sirtan_pch_core "${sirtan_pch_std};${sirtan_pch_qtcore}" Qt6::Core)
    sirtan_pch_provider(sirtan_pch_widgets
      "${sirtan_pch_std};${sirtan_pch_qtcore};${sirtan_pch_qtwidgets}" Qt6::Widgets)
    if(TARGET GTest::gtest)
      sirtan_pch_provider(sirtan_pch_test "${sirtan_pch_std};${sirtan_pch_qtcore};<gtest/gtest.h>"
        "Qt6::Core;GTest::gtest")
      sirtan_pch_provider(sirtan_pch_test_widgets
        "${sirtan_pch_std};${sirtan_pch_qtcore};${sirtan_pch_qtwidgets};<gtest/gtest.h>"
        "Qt6::Widgets;GTest::gtest")
    endif()
  endif()

  sirtan_pch_targets_in(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR t MATCHES "^sirtan_pch_")
      continue()
    endif()

    set(closure)
    sirtan_pch_link_closure(${t} closure)
    set(is_test OFF)
    if("GTest::gtest" IN_LIST closure OR "GTest::gtest_main" IN_LIST closure)
      set(is_test ON)
    endif()

    # Not the test programs: a TEST_F class derives from a fixture in the file's anonymous
    # namespace, which GCC warns about (-Wsubobject-linkage) once the file is part of a batch.
    get_target_property(unity ${t} UNITY_BUILD)
    if(SIRTAN_UNITY_BUILD AND NOT is_test AND (unity OR unity MATCHES "NOTFOUND$"))
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${SIRTAN_UNITY_BATCH})
    endif()
    if(NOT "Qt6::Core" IN_LIST closure AND NOT "Qt6::Gui" IN_LIST closure
       AND NOT "Qt6::Widgets" IN_LIST closure)
      # Nothing for moc to do in a target without Qt.
      set_target_properties(${t} PROPERTIES AUTOMOC OFF)
      continue()
    endif()

    # An empty moc translation unit still costs a moc run and the loading of the header.
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      sirtan_needs_moc(${t} needs_moc)
      if(NOT needs_moc)
        set_target_properties(${t} PROPERTIES AUTOMOC OFF)
      endif()
    endif()

    get_target_property(pch_off ${t} DISABLE_PRECOMPILE_HEADERS)
    if(NOT pch_on OR pch_off)
      continue()
    endif()
    set(pch sirtan_pch_core)
    if("Qt6::Widgets" IN_LIST closure)
      set(pch sirtan_pch_widgets)
    endif()
    if(TARGET sirtan_pch_test AND is_test)
      string(REPLACE "sirtan_pch_" "sirtan_pch_test_" pch ${pch})
      string(REPLACE "_test_core" "_test" pch ${pch})
    endif()
    target_precompile_headers(${t} REUSE_FROM ${pch})
  endforeach()
endfunction()
