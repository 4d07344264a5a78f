# Helpers shared by every folder's CMakeLists.txt.

# Warnings (and -Werror when asked) for a target of our own code.
function(tavo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12's optimiser reports -Wrestrict inside libstdc++'s std::string (appending and
  # concatenating), with impossible sizes; the check is sound again from GCC 13 on.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(TAVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # In a unity build a source file is included by the generated one, and GCC takes a class of
  # an included file whose base lives in an anonymous namespace for a header's mistake.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# tavo_unity_alone(<file>...): in a unity build (CMAKE_UNITY_BUILD, as scripts/test builds) these
# sources of the current folder are compiled on their own, not joined to others: they give a
# file-local name that another source of their target gives too, or include the system's socket
# headers, which cannot meet the platform's.
function(tavo_unity_alone)
  set(files ${ARGN})
  list(TRANSFORM files PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_source_files_properties(${files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Our own code above platform/: narrow strings are GBK at run time, sources are UTF-8.
# clang (the fuzz build) knows no execution charset but UTF-8: there the literals stay UTF-8,
# which changes texts but not how input is parsed.
function(tavo_gbk target)
  if(TAVO_FUZZ)
    return()
  endif()
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK)
endfunction()

# tavo_library(<name> [PLATFORM] DIRS <dir>... [EXCLUDE <regex>] [LIBS <lib>...]
#              [PRIVATE_LIBS <lib>...])
# A static library from every .cpp under the given folders (relative to the current one),
# leaving out the files whose path matches EXCLUDE.
# PLATFORM marks a platform/ target: it is compiled without the GBK execution charset.
function(tavo_library name)
  cmake_parse_arguments(L "PLATFORM" "EXCLUDE" "DIRS;LIBS;PRIVATE_LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS L_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS} Threads::Threads PRIVATE ${L_PRIVATE_LIBS})
  tavo_warnings(${name})
  if(NOT L_PLATFORM)
    tavo_gbk(${name})
  endif()
endfunction()

# tavo_executable(<name> SOURCES <src>... LIBS <lib>... [PLATFORM])
function(tavo_executable name)
  cmake_parse_arguments(E "PLATFORM" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${E_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${E_LIBS} Threads::Threads)
  tavo_warnings(${name})
  if(NOT E_PLATFORM)
    tavo_gbk(${name})
  endif()
endfunction()

# tavo_test(<name> SOURCES <src>... LIBS <lib>... [GUI] [PLATFORM] [OWN_DISPLAY [SCREEN <WxHxD>]]
#           [TIMEOUT <s>] [ENV <k=v>...])
# One GoogleTest program; each of its test suites becomes one CTest test (each case, for a GUI
# program).
# GUI tests carry the label "gui" and are run by scripts/test under one shared Xvfb.
# OWN_DISPLAY tests (those that read the screen or send real input to it) each run on an Xvfb of
# their own (tests/own-display; of 1024 x 768 unless SCREEN names another screen, e.g. 800x600x24),
# beside the other tests; they carry the label "display".
# TIMEOUT is a case's limit (120 s unless given); a suite's is that times its cases.
function(tavo_test name)
  cmake_parse_arguments(T "GUI;PLATFORM;OWN_DISPLAY" "TIMEOUT;SCREEN" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(label unit)
  if(T_OWN_DISPLAY)
    set(label display)
  elseif(T_GUI)
    set(label gui)
  endif()
  set(platform_flag)
  if(T_PLATFORM)
    set(platform_flag PLATFORM)
  endif()
  tavo_executable(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} GTest::gmock GTest::gtest_main ${platform_flag})
  target_compile_definitions(${name} PRIVATE
    TAVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/testhome)
  # The test programs' own code is compiled without optimisation in the sanitizer builds and
  # with -O1 in the optimised one (the libraries they test keep their level): that halves its
  # compile time, and the optimised build still sees the warnings only an optimiser finds.
  target_compile_options(${name} PRIVATE $<IF:$<CONFIG:Debug>,-O0,-O1>)
  # One CTest test a test suite (a window program: a test case), made from the program's list
  # when CTest runs (cmake/TavoSuites.cmake). The environment goes in front of the program through
  # "cmake -E env".
  set(launcher ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=dummy HOME=${PROJECT_BINARY_DIR}/testhome
               ${T_ENV})
  if(T_OWN_DISPLAY)
    set(launcher ${PROJECT_SOURCE_DIR}/tests/own-display ${launcher})
    if(T_SCREEN)
      set(launcher ${CMAKE_COMMAND} -E env TAVO_DISPLAY_SCREEN=${T_SCREEN} ${launcher})
    endif()
  endif()
  set(per_case FALSE)
  if(T_GUI OR T_OWN_DISPLAY)
    set(per_case TRUE)
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT "\
set(TAVO_NAME [==[${name}]==])
set(TAVO_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(TAVO_LAUNCHER [==[${launcher}]==])
set(TAVO_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(TAVO_LABEL ${label})
set(TAVO_TIMEOUT ${T_TIMEOUT})
set(TAVO_PER_CASE ${per_case})
set(TAVO_SETTINGS \"\${CMAKE_CURRENT_LIST_FILE}\")
set(TAVO_OUT [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(TAVO_CASES [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.txt]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/TavoSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# tavo_bench(<name> SOURCES <src>... LIBS <lib>...)
# A Google Benchmark program; scripts/bench runs every one of them.
function(tavo_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  tavo_executable(${name} SOURCES ${B_SOURCES} LIBS ${B_LIBS} benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY TAVO_BENCHMARKS $<TARGET_FILE:${name}>)
endfunction()

function(tavo_write_bench_list)
  get_property(list GLOBAL PROPERTY TAVO_BENCHMARKS)
  string(REPLACE ";" "\n" text "${list}")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/benchmarks.txt CONTENT "${text}\n")
endfunction()

# Adds every sub-folder of <dir> that has a CMakeLists.txt.
function(tavo_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  foreach(child IN LISTS children)
    if(EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# A test that fails when a source file does not follow .clang-format.
function(tavo_format_test)
  find_program(CLANG_FORMAT clang-format)
  if(CLANG_FORMAT)
    add_test(NAME format
             COMMAND ${CMAKE_COMMAND} -DCLANG_FORMAT=${CLANG_FORMAT} -DROOT=${PROJECT_SOURCE_DIR}
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckFormat.cmake)
    set_tests_properties(format PROPERTIES LABELS unit)
  endif()
endfunction()
