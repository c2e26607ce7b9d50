# Shared build settings for every engine target.
find_package(Threads REQUIRED)

add_library(velka_options INTERFACE)
target_compile_options(velka_options INTERFACE
  -Wall -Wextra -mcx16 -msse2 -fno-strict-aliasing
  $<$<BOOL:${VELKA_WERROR}>:-Werror>)
# Asserts stay on in Debug (the test build); Release strips them.
target_compile_definitions(velka_options INTERFACE $<$<CONFIG:Debug>:VELKA_ASSERTS=1>)
target_include_directories(velka_options INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(velka_options INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

if(VELKA_SANITIZE)
  target_compile_options(velka_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_definitions(velka_options INTERFACE VELKA_SANITIZE=1)
  target_link_options(velka_options INTERFACE -fsanitize=address,undefined)
endif()

# velka_add_subsystem(<target> <dir> <libs...>): one static library per
# subsystem made of every .cpp below <dir> except its Tests folder (no target
# while the folder has no sources). Libraries named in <libs> that do not exist
# yet are skipped, so a subsystem can be built before a later one it uses.
function(velka_add_subsystem target dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER _srcs EXCLUDE REGEX "/Tests/")
  if(NOT _srcs)
    return()
  endif()
  add_library(${target} STATIC ${_srcs})
  target_link_libraries(${target} PUBLIC velka_options)
  foreach(_lib ${ARGN})
    if(TARGET ${_lib} OR NOT _lib MATCHES "^Velka")
      target_link_libraries(${target} PUBLIC ${_lib})
    endif()
  endforeach()
endfunction()

# velka_add_tests(<target> <dir> <libs...>): one GoogleTest executable per
# subsystem, every .cpp in <dir>, each test registered with a timeout so a hang
# fails instead of stalling the run.
function(velka_add_tests target dir)
  if(NOT VELKA_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  if(NOT TARGET ${ARGV2})
    return()
  endif()
  add_executable(${target} ${_srcs})
  target_link_libraries(${target} PRIVATE ${ARGN} VelkaTestSupport GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
