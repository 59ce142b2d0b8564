# Project conventions: one static library per source folder, one GoogleTest executable per
# tested folder, every test registered with CTest and labelled by its folder.

# Every target built here is our own code: the libraries, programs, tests, benchmarks and tools,
# and the sources generated for them (moc, resources). A compiler warning in any of them fails
# the build, in every tree (gcc, gcc with the sanitizers, clang for the fuzz targets). The
# headers of third-party libraries come in through imported targets, as system headers, whose
# warnings the compilers do not report.
set(TV_WARNINGS -Wall -Wextra -Wformat=2 -Wformat-security -Werror)
add_compile_options(${TV_WARNINGS})

# -fsanitize=undefined leaves out float-cast-overflow (a double converted to an integer type
# that cannot hold it), the fault a number chosen by a server or a file produces; it is named
# on its own.
set(TV_SANITIZERS address,undefined,float-cast-overflow)
if(TV_SANITIZE)
  add_compile_options(-fsanitize=${TV_SANITIZERS} -fno-sanitize-recover=undefined,float-cast-overflow
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TV_SANITIZERS})
endif()

# The fuzz tree (scripts/build fuzz, clang only): every library instrumented for libFuzzer's
# coverage under the same sanitizers, any finding fatal; tests/fuzz links the fuzz targets.
option(TV_FUZZ "Build the libFuzzer targets of tests/fuzz (clang) instead of the suites" OFF)
if(TV_FUZZ)
  add_compile_options(-fsanitize=${TV_SANITIZERS},fuzzer-no-link -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TV_SANITIZERS})
endif()

# Source paths in __FILE__ become repository-relative ("core/log.cpp"); the logger's macro
# turns them into the backslash form its records carry.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# tv_library(<target> [DEPS <targets...>] [SOURCES <files...>])
# Builds a static library from the folder's own .cpp files (or the SOURCES given).
function(tv_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT srcs)
    message(STATUS "${target}: no sources yet, skipped")
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)
endfunction()

# tv_test(<name> LABELS <labels...> DEPS <targets...> [QT] [TIMEOUT <seconds>])
# Builds tests/<folder>/*.cpp into test_<name>. QT links the shared main that prepares an
# offscreen QApplication; otherwise GoogleTest's own main is used.
function(tv_test name)
  cmake_parse_arguments(ARG "QT" "TIMEOUT" "LABELS;DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_QT)
    target_link_libraries(test_${name} PRIVATE tv_test_qtmain)
  else()
    target_link_libraries(test_${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(test_${name} PRIVATE tv_test_fixtures ${ARG_DEPS} GTest::gmock)
  set_target_properties(test_${name} PROPERTIES AUTOMOC ON)
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # Discovery flattens property lists, so a suite's labels are set by a second include file
  # that runs after discovery has listed the suite's tests in test_<name>_TESTS.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_labels.cmake)
  file(WRITE ${label_script}
    "if(test_${name}_TESTS)\n"
    "  set_tests_properties(\${test_${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# tv_fs_trace(<test target>)
# Links the recorder of file-system calls (tests/fixtures/fs_trace.h) into a suite.
function(tv_fs_trace target)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE tv_test_fs_trace)
  endif()
endfunction()
