# pellora_add_test(<name> SOURCES ... [LIBS ...] [LABEL unit|integration|screen|e2e] [LOCKS ...])
# One executable per area; each test case becomes its own CTest test so `ctest -j2` spreads them.
# LOCKS names shared resources (keyring, display, a fixed port) that cases must not use at once.
function(pellora_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;LOCKS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} pellora_test_support GTest::gmock GTest::gtest_main)
  # Under emulation (a cross build's tests run under qemu-user) everything takes several times
  # longer; the limit only catches a hang.
  set(timeout 120)
  if(CMAKE_CROSSCOMPILING)
    set(timeout 600)
  endif()
  set(props LABELS ${T_LABEL} TIMEOUT ${timeout})
  if(T_LOCKS)
    list(APPEND props RESOURCE_LOCK "${T_LOCKS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
