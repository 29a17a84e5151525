# Every library sees only its own folder and what it links: its include path is a small tree in
# the build folder that holds a link to its own source folder (views/NAME/FOLDER -> FOLDER), and
# the folders of the libraries it links come with their public include paths. So a screen folder
# that includes another screen folder, or a platform layer that includes one above it, fails to
# compile instead of quietly depending on it.
function(tesmora_view name folder out)
  get_filename_component(folder ${folder} ABSOLUTE)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${folder})
  set(view ${CMAKE_BINARY_DIR}/views/${name})
  get_filename_component(parent ${view}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${view}/${rel})
    file(CREATE_LINK ${folder} ${view}/${rel} SYMBOLIC)
  endif()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# The program's code is compiled with each function in a section of its own (.text.NAME), so that
# the program's link can place the functions that start-up and the common commands run next to each
# other (shell/CMakeLists.txt). Test code does not need it.
set(TESMORA_CODE_OPTIONS -ffunction-sections)

# tesmora_library(NAME DIR [DEPS ...]): a static library of every .cpp below DIR.
function(tesmora_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
  tesmora_view(${name} ${folder} view)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_compile_options(${name} PRIVATE ${TESMORA_CODE_OPTIONS})
    target_include_directories(${name} PUBLIC ${view})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${view})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tesmora_test_code(TARGET [WITHOUT_GTEST]): a target of test code (a test program or a library
# of test helpers). An optimized build compiles it with TESMORA_TEST_OPTIMIZATION (the code under
# test keeps the build's own optimization) and, with TESMORA_PRECOMPILED_HEADERS, with the
# precompiled GoogleTest and standard headers of the test helpers (tests/CMakeLists.txt); not a
# target WITHOUT_GTEST, which lacks GoogleTest's definitions that those headers were made with.
function(tesmora_test_code target)
  cmake_parse_arguments(ARG "WITHOUT_GTEST" "" "" ${ARGN})
  if(TESMORA_TEST_OPTIMIZATION)
    target_compile_options(${target} PRIVATE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${TESMORA_TEST_OPTIMIZATION}>)
  endif()
  if(TESMORA_PRECOMPILED_HEADERS AND NOT ARG_WITHOUT_GTEST AND NOT target STREQUAL "tesmora_testsupport")
    target_precompile_headers(${target} REUSE_FROM tesmora_testsupport)
  endif()
endfunction()

# tesmora_test(NAME DIR LIBS...): one GoogleTest executable of every .cpp below DIR (a folder
# under tests/); it sees its own folder, tests/support and what it links.
function(tesmora_test name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
  tesmora_view(${name} ${folder} view)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${view})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock tesmora_testsupport)
  target_compile_definitions(${name} PRIVATE TESMORA_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  tesmora_test_code(${name})
  include(GoogleTest)
  # Under LeakSanitizer (the README's sanitizer build) the leaks that are none of ours are
  # suppressed, quietly: the programs the tests run must not print a summary of them.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT_MODIFICATION
    "LSAN_OPTIONS=string_prepend:suppressions=${CMAKE_SOURCE_DIR}/tests/lsan-suppressions.txt:print_suppressions=0:")
endfunction()
