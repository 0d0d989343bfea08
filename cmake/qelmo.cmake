# One library per folder (with the subfolders SUBDIRS names, where a folder
# keeps its parts apart): every *.cc except *_test.cc, *_fuzz.cc and
# main*.cc. Every *_test.cc goes into one test program, <lib>_tests.
# Every *_fuzz.cc becomes a libFuzzer target when QELMO_FUZZ is on, and ctest
# runs it (scripts/fuzz.sh) over its seed corpus tests/fuzz/<target>/ and
# then for QELMO_FUZZ_SECONDS.
#
# A fuzz target links <lib>_fuzzcov, a second build of the library (and of
# the project libraries it uses) with libFuzzer's coverage hooks
# (-fsanitize=fuzzer-no-link): without them the fuzzer sees only the edges of
# its own small file. The test programs and the door keep the plain build:
# the hooks need the libFuzzer runtime, which only the fuzz targets link.
# The copies are built only when a fuzz target needs them.

function(qelmo_fuzzcov_deps out)
  set(mapped "")
  foreach(dep ${ARGN})
    if(dep MATCHES "^qelmo_")
      list(APPEND mapped ${dep}_fuzzcov)
    else()
      list(APPEND mapped ${dep})
    endif()
  endforeach()
  set(${out} ${mapped} PARENT_SCOPE)
endfunction()

function(qelmo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;SUBDIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cc)
  endforeach()
  file(GLOB all_sources CONFIGURE_DEPENDS ${globs})
  set(lib_sources "")
  set(test_sources "")
  set(fuzz_sources "")
  foreach(src ${all_sources})
    get_filename_component(base ${src} NAME)
    if(base MATCHES "_test\\.cc$")
      list(APPEND test_sources ${src})
    elseif(base MATCHES "_fuzz\\.cc$")
      list(APPEND fuzz_sources ${src})
    elseif(base MATCHES "^main")
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()
  if(lib_sources)
    add_library(${name} STATIC ${lib_sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(QELMO_FUZZ)
    qelmo_fuzzcov_deps(fuzzcov_deps ${ARG_DEPS})
    if(lib_sources)
      add_library(${name}_fuzzcov STATIC EXCLUDE_FROM_ALL ${lib_sources})
      target_compile_options(${name}_fuzzcov PRIVATE -fsanitize=fuzzer-no-link)
      target_link_libraries(${name}_fuzzcov PUBLIC ${fuzzcov_deps})
    else()
      add_library(${name}_fuzzcov INTERFACE)
      target_link_libraries(${name}_fuzzcov INTERFACE ${fuzzcov_deps})
    endif()
  endif()
  if(test_sources)
    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name}_tests PRIVATE QELMO_BIN_DIR="${CMAKE_BINARY_DIR}/bin" QELMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    # NO_PRETTY_VALUES: a test's name is its case's name, not a dump of the
    # case's bytes (pointers included, so names changed with every build).
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES TIMEOUT 300)
  endif()
  if(QELMO_FUZZ AND fuzz_sources)
    foreach(src ${fuzz_sources})
      get_filename_component(fuzz_name ${src} NAME_WE)
      if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/fuzz/${fuzz_name})
        message(FATAL_ERROR "${fuzz_name} has no seed corpus: add a few small inputs to tests/fuzz/${fuzz_name}/")
      endif()
      add_executable(${fuzz_name} ${src})
      target_compile_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
      target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${fuzz_name} PRIVATE ${name}_fuzzcov)
      add_test(NAME fuzz.${fuzz_name}
               COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh --build ${CMAKE_BINARY_DIR}
                       --seconds ${QELMO_FUZZ_SECONDS} ${fuzz_name})
      math(EXPR fuzz_timeout "${QELMO_FUZZ_SECONDS} + 290")
      set_tests_properties(fuzz.${fuzz_name} PROPERTIES TIMEOUT ${fuzz_timeout} LABELS fuzz)
    endforeach()
  endif()
endfunction()
