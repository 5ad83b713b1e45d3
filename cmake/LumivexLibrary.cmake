# A top folder is one static library of every source file below it, so a new
# file joins the build without touching CMake.
function(lumivex_static_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${dir}/*.cpp" "${dir}/*.c" "${dir}/*.h")
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()

# One test executable per folder of tests/, named after the folder.
function(lumivex_test_folder dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${dir}")
  string(REPLACE "/" "_" name "test_${rel}")
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/lsansuppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # LeakSanitizer (GCC 12) can crash at exit over the dynamic TLS of a library
  # loaded after start-up, as the toolkit's JPEG plugin loads libjpeg; loaded
  # with the test program, its TLS is static.
  if(LUMIVEX_SANITIZE AND LUMIVEX_JPEG_RUNTIME)
    target_link_libraries(${name} PRIVATE "-Wl,--push-state,--no-as-needed" ${LUMIVEX_JPEG_RUNTIME}
                          "-Wl,--pop-state")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
