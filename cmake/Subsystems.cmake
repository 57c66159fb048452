# One static library per folder of TazuRezar/. A folder's CMakeLists.txt calls
#   tazu_subsystem(Store DEPENDS rezar_core Qt6::Core ...)
# and gets the target tazu_<lowercase name> built from every .cpp/.h in the folder
# (subfolders with their own CMakeLists.txt are left to them).
function(tazu_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  string(TOLOWER "${name}" lower)
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(tazu_${lower} STATIC ${sources})
  target_include_directories(tazu_${lower} PUBLIC ${PROJECT_SOURCE_DIR}/TazuRezar ${PROJECT_SOURCE_DIR})
  target_link_libraries(tazu_${lower} PUBLIC ${ARG_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY TAZU_SUBSYSTEMS tazu_${lower})
endfunction()

# Tests: every folder under tests/ that holds .cpp files becomes one GoogleTest
# program, test_<path with underscores>, discovered test by test at ctest time.
function(tazu_test_program dir)
  cmake_parse_arguments(ARG "" "MAIN;ALONE" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" flat "${dir}")
  string(TOLOWER "test_${flat}" target)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} ${ARG_MAIN} GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    TAZU_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata"
    TAZU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TAZU_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(TAZU_SANITIZE)
    # Ran through a wrapper that retries only a crash of LeakSanitizer's tracer at exit.
    set_target_properties(${target} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/leak-tracer-retry)
  endif()
  include(GoogleTest)
  # ALONE: a gtest filter of the program's tests that stop a service every test shares (the
  # private cupsd, say); they run as one test while no other test runs.
  set(filter_arguments)
  if(ARG_ALONE)
    set(filter_arguments TEST_FILTER "-${ARG_ALONE}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    ${filter_arguments}
    # (ENVIRONMENT last: the discovered tests keep only the first entry of its list, and
    # the properties after it would be lost.)
    PROPERTIES TIMEOUT 300
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAZU_TESTDATA=${PROJECT_SOURCE_DIR}/../shared/testdata")
  if(ARG_ALONE)
    string(REPLACE "*" "" alone_name "${ARG_ALONE}")
    add_test(NAME ${alone_name}alone COMMAND ${target} --gtest_filter=${ARG_ALONE})
    set_tests_properties(${alone_name}alone PROPERTIES RUN_SERIAL TRUE TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAZU_TESTDATA=${PROJECT_SOURCE_DIR}/../shared/testdata")
  endif()
endfunction()
