# zanvo_add_test(NAME SOURCES... LIBS ... [PROPERTIES ...]): one GoogleTest
# executable, its cases registered with CTest one by one.
#
# PROPERTIES ENVIRONMENT takes several VAR=VALUE entries, as a list or as
# separate words; all of them reach the test (and its discovery).
function(zanvo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)

  set(props "")
  set(env "")
  set(in_env FALSE)
  foreach(item IN LISTS T_PROPERTIES)
    if(item STREQUAL "ENVIRONMENT")
      set(in_env TRUE)
    elseif(in_env AND item MATCHES "^[A-Za-z_][A-Za-z0-9_]*=")
      list(APPEND env "${item}")
    else()
      set(in_env FALSE)
      list(APPEND props "${item}")
    endif()
  endforeach()
  if(env)
    # Test discovery splits list values of properties, so the environment
    # rides on the command instead: every run goes through env(1).
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  endif()
  # The label is the program's name: `ctest -L <program>` runs its cases.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${name} ${props})
endfunction()

# zanvo_test_dropped(WHAT WHY): tests left out of this build because a
# package, header or library they need is missing say so at configure time.
# CI sets ZANVO_REQUIRE_ALL_TESTS, which turns that into a configure failure:
# a missing package must not pass the run with fewer tests.
option(ZANVO_REQUIRE_ALL_TESTS "Fail the configuration when tests drop out for something missing" OFF)
function(zanvo_test_dropped what why)
  if(ZANVO_REQUIRE_ALL_TESTS)
    message(FATAL_ERROR "${what} left out of the build: ${why}")
  else()
    message(WARNING "${what} left out of the build: ${why}")
  endif()
endfunction()
