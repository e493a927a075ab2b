# tavro_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>]
#                [LABELS <labels...>] [TIMEOUT <seconds>])
#
# Builds one GoogleTest executable and registers each of its test cases with
# CTest, so `ctest` counts cases, not executables. Test binaries run from the
# build folder with TAVRO_BIN_DIR pointing at the program's folder.
function(tavro_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TAVRO_BIN_DIR="${TAVRO_BIN_DIR}"
    TAVRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TAVRO_BUILD_DIR="${CMAKE_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# tavro_add_bench(<name> SOURCES <files...> [LIBS <targets...>])
# A Google Benchmark program in build/bench/<name>; `make bench` runs it.
function(tavro_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TAVRO_BIN_DIR="${TAVRO_BIN_DIR}" TAVRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TAVRO_BUILD_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# tavro_add_area_subdirs(): adds every subfolder of the current folder that
# has a CMakeLists.txt (bench/, fuzz/ and tests/ keep one folder per area).
macro(tavro_add_area_subdirs)
  file(GLOB _tavro_areas LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_tavro_area IN LISTS _tavro_areas)
    if(IS_DIRECTORY ${_tavro_area} AND EXISTS ${_tavro_area}/CMakeLists.txt)
      add_subdirectory(${_tavro_area})
    endif()
  endforeach()
endmacro()

# tavro_add_netns_test(<name> SOURCES <files...> [LIBS <targets...>] [LINKS <n>] [AVAHI]
#                      [TIMEOUT <seconds>])
# A GoogleTest program for tests that bind the receiver's ports: CTest runs
# each case through scripts/netns-run.sh, in a network namespace of its own
# with <n> veth links (default 1) to phone namespaces, and with a private
# avahi-daemon when AVAHI is given. Its main refuses to run outside such a
# namespace. Listing happens at test time, so the build itself needs no root.
function(tavro_add_netns_test name)
  cmake_parse_arguments(T "AVAHI" "LINKS;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT DEFINED T_LINKS)
    set(T_LINKS 1)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} tavro_netns_test_main GTest::gtest Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TAVRO_BIN_DIR="${TAVRO_BIN_DIR}"
    TAVRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TAVRO_BUILD_DIR="${CMAKE_BINARY_DIR}")
  set(runner bash ${CMAKE_SOURCE_DIR}/scripts/netns-run.sh --links ${T_LINKS})
  if(T_AVAHI)
    list(APPEND runner --avahi)
  endif()
  list(APPEND runner --)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS netns)
endfunction()
