# tessel_add_test(NAME <name> LABELS <unit|ui|e2e> [tsan] [QT] SOURCES ... LIBS ...)
# One GoogleTest executable, its cases registered with CTest one by one.
# QT: the executable's main() makes a QApplication (offscreen unless e2e).
# tsan: the cases also run in the ThreadSanitizer tree, which builds only these.
find_package(GTest REQUIRED)
include(GoogleTest)

function(tessel_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  set(_skip OFF)
  if(TESSEL_SANITIZE STREQUAL "thread" AND NOT "tsan" IN_LIST T_LABELS)
    set(_skip ON)
  endif()
  if(_skip)
    # Defined, so that per-test settings still apply, but neither built nor run.
    add_executable(${T_NAME} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${T_NAME} ${T_SOURCES})
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE tessel_qt_test_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # gtest_discover_tests passes each property value on as separate words,
  # so every property given to it holds a single value: the layer's label,
  # and the one environment entry.
  list(GET T_LABELS 0 _label)
  if(_label STREQUAL "e2e")
    set(_env "TESSEL_TEST_LAYER=e2e")
  else()
    set(_env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(_skip)
    return()
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${T_NAME}_TESTS
    PROPERTIES LABELS ${_label} ENVIRONMENT ${_env} TIMEOUT ${T_TIMEOUT})
  # All the labels (the layer's and tsan) are set by a file CTest reads
  # after the discovered cases, from the list of their names that the
  # discovery leaves in ${T_NAME}_TESTS.
  list(LENGTH T_LABELS _count)
  if(_count GREATER 1)
    set(_labels_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
    file(WRITE ${_labels_file}
      "if(DEFINED ${T_NAME}_TESTS)\n"
      "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_labels_file})
  endif()
endfunction()
