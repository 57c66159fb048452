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
  cmake_parse_arguments(ARG "" "MAIN" "DEPENDS" ${ARGN})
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
  include(GoogleTest)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAZU_TESTDATA=${PROJECT_SOURCE_DIR}/../shared/testdata"
               TIMEOUT 300)
endfunction()
