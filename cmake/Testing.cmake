# GoogleTest: Debian's packaged build natively, compiled from Debian's source for
# the cross build (the packaged libraries are built for Linux only).
if(CMAKE_CROSSCOMPILING)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # GoogleTest 1.11 and later define these names themselves.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# boxferry_add_test(name library sources... [WINE_LOCK lock]): one GoogleTest
# binary per area, on the layer library it tests, with the shared helpers of
# tests/common. Its tests run in parallel; under Wine, those of a binary that
# names a WINE_LOCK share something of the prefix (a registry key) and take
# that ctest lock, one at a time.
function(boxferry_add_test name library)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "WINE_LOCK" "")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    BOXFERRY_SOURCE_DIR="${PROJECT_SOURCE_DIR}" BOXFERRY_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING)
    set(lock "")
    if(arg_WINE_LOCK)
      set(lock PROPERTIES RESOURCE_LOCK ${arg_WINE_LOCK})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${lock})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
