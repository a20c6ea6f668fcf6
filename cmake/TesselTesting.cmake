# tessel_add_test(NAME <name> LABELS <unit|ui|e2e|tsan ...> [QT] SOURCES ... LIBS ...)
# One GoogleTest executable, its cases registered with CTest one by one.
# QT: the executable's main() makes a QApplication (offscreen unless a display is set).
find_package(GTest REQUIRED)
include(GoogleTest)

function(tessel_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE tessel_qt_test_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(_env "TESSEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "TESSEL_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(NOT "e2e" IN_LIST T_LABELS)
    list(APPEND _env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${_env}" TIMEOUT ${T_TIMEOUT})
endfunction()
