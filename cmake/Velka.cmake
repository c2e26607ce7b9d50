# Shared build settings for every engine target.
find_package(Threads REQUIRED)

if(VELKA_SANITIZE AND VELKA_TSAN)
  message(FATAL_ERROR "VELKA_SANITIZE and VELKA_TSAN cannot be combined in one build")
endif()
if(VELKA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELKA_FUZZ needs clang (libFuzzer); configure with CC=clang-19 CXX=clang++-19")
  endif()
  if(NOT VELKA_SANITIZE)
    message(FATAL_ERROR "VELKA_FUZZ needs VELKA_SANITIZE=ON: the fuzz targets run under AddressSanitizer and UBSan")
  endif()
endif()

add_library(velka_options INTERFACE)
target_compile_options(velka_options INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -mcx16 -msse2 -fno-strict-aliasing
  $<$<BOOL:${VELKA_WERROR}>:-Werror>)
# Newer clang reports libstdc++ 12's own use of get_temporary_buffer inside
# stable_sort, which that library does not silence; gcc builds keep the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 17)
  target_compile_options(velka_options INTERFACE -Wno-deprecated-declarations)
endif()
# gcc 12's optimiser reports libstdc++'s own copies inside std::string's
# operator+ and insert as overlapping or oversized (false -Wrestrict and
# -Wstringop-overflow reports from inlined library code); optimised gcc 12
# builds of C++ drop those two, other compilers and configurations keep them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(velka_options INTERFACE
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict$<SEMICOLON>-Wno-stringop-overflow>)
endif()
# __FILE__ (the "Filename:" of log lines, allocation sites) is named from the
# tree's root: batched sources are included by their absolute paths. Only the
# macro is mapped; debug info keeps absolute paths, so debuggers and the
# sanitizers' stack traces still find the sources.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
# Asserts stay on in Debug (the test build); Release strips them.
target_compile_definitions(velka_options INTERFACE $<$<CONFIG:Debug>:VELKA_ASSERTS=1>)
target_include_directories(velka_options INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(velka_options INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

# The sanitizer builds are Debug builds (asserts and death tests stay) with
# the engine at -O1: several times faster to run than -O0 and still exact in
# their reports. Test code (targets with VELKA_TEST_CODE set: test
# executables, their precompiled header, test helpers and fixture writers)
# stays at -O0: it mostly calls into the engine, and optimising it under the
# sanitizers doubles the cost of compiling it.
set(_velka_sanitizer_opt $<IF:$<BOOL:$<TARGET_PROPERTY:VELKA_TEST_CODE>>,-O0,-O1>)
# Locals whose address is taken stay on the thread's own stack: moved to the
# sanitizer's separate stack for use-after-return checks, the managed
# references among them would be hidden from the scripting runtime's
# collector, which finds references in native frames by scanning the thread
# stacks, so objects held only there would be freed or moved under the code
# holding them.
set(_velka_no_fake_stack
    $<IF:$<OR:$<COMPILE_LANG_AND_ID:C,Clang>,$<COMPILE_LANG_AND_ID:CXX,Clang>>,-fsanitize-address-use-after-return=never,--param=asan-use-after-return=0>)
if(VELKA_SANITIZE)
  target_compile_options(velka_options INTERFACE ${_velka_sanitizer_opt} -fsanitize=address,undefined ${_velka_no_fake_stack}
                                                 -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_definitions(velka_options INTERFACE VELKA_SANITIZE=1)
  target_link_options(velka_options INTERFACE -fsanitize=address,undefined)
endif()
if(VELKA_TSAN)
  # gcc warns that the sanitizer does not model atomic_thread_fence (clang is
  # silent about the same gap); the fences stay and are reviewed by hand.
  target_compile_options(velka_options INTERFACE ${_velka_sanitizer_opt} -fsanitize=thread -fno-omit-frame-pointer
    $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  target_link_options(velka_options INTERFACE -fsanitize=thread)
endif()

# Every engine library on the read paths is built with coverage for libFuzzer
# when the fuzz build is on; never otherwise, so other clang builds (the
# thread sanitizer's among them) stay free of it. Without VELKA_FUZZ_COVERAGE
# (a fifth of the engine's compile time in that build) the fuzz targets still
# run their corpus and mutate it, guided only by their own sources' coverage.
add_library(velka_library_options INTERFACE)
target_link_libraries(velka_library_options INTERFACE velka_options)
if(VELKA_FUZZ AND VELKA_FUZZ_COVERAGE)
  target_compile_options(velka_library_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# One precompiled header of the common standard headers, built once and
# reused by every engine library whose flags are the common ones (a sixth of
# the libraries' compile time in the gcc builds). Sources include what they
# use; nothing depends on it: the sanitizer build, where it saves little,
# goes without it and so shows a source that misses a standard include.
if(VELKA_ENGINE_PCH)
  # gcc's -include of the header needs this for ccache to cache the sources.
  target_compile_options(velka_library_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/velka_engine_pch.cpp CONTENT "int VelkaEnginePchHost() { return 0; }\n")
  add_library(VelkaEnginePch STATIC ${CMAKE_BINARY_DIR}/velka_engine_pch.cpp)
  # The batched libraries' own flag, so that its flags are theirs.
  if(VELKA_UNITY_BUILD)
    target_compile_options(VelkaEnginePch PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_link_libraries(VelkaEnginePch PRIVATE velka_library_options velka_options)
  target_precompile_headers(VelkaEnginePch PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:<algorithm$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<atomic$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<cmath$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<cstdint$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<cstdio$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<cstdlib$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<cstring$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<functional$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<map$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<memory$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<mutex$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<string$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<unordered_map$<ANGLE-R>>
    $<$<COMPILE_LANGUAGE:CXX>:<vector$<ANGLE-R>>)
endif()

# Unity builds: the sources of a library or test executable are compiled in
# batches, one translation unit per batch, so the shared headers are parsed
# once per batch instead of once per file. A source that cannot share a
# translation unit is excluded by name where its target is made, with its
# reason (velka_unity_exclude).
# 32 sources a batch: every target of today in one or two translation units
# (a third less CPU than batches of 8, as fast as whole targets), while a
# growing library still spreads over several cores.
set(VELKA_UNITY_BATCH_SIZE 32 CACHE STRING "Sources per unity batch (0: the whole target in one)")
function(_velka_unity target)
  if(VELKA_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELKA_UNITY_BATCH_SIZE})
    # gcc takes a batched source for a header and warns when a class of it
    # uses a type of its anonymous namespace (a test fixture, say). A source
    # is in one batch only, so there is nothing to warn of; headers keep the
    # warning in the unbatched header check.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    set_property(GLOBAL APPEND PROPERTY VELKA_UNITY_TARGETS ${target})
  endif()
endfunction()

# A batched source must leave nothing behind for the next one: every macro it
# defines is undefined by its end, and it opens no namespace with a
# using-directive at namespace scope (checked at the end of configuration).
function(_velka_check_unity_sources)
  get_property(_targets GLOBAL PROPERTY VELKA_UNITY_TARGETS)
  set(_errors)
  foreach(_target ${_targets})
    get_target_property(_srcs ${_target} SOURCES)
    get_target_property(_dir ${_target} SOURCE_DIR)
    foreach(_src ${_srcs})
      if(NOT _src MATCHES "\\.(cpp|cc|c)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH _src BASE_DIRECTORY ${_dir})
      get_source_file_property(_skip ${_src} TARGET_DIRECTORY ${_target} SKIP_UNITY_BUILD_INCLUSION)
      if(_skip)
        continue()
      endif()
      if(DEFINED "_checked_${_src}")
        continue()
      endif()
      set("_checked_${_src}" TRUE)
      file(STRINGS ${_src} _lines REGEX "^([ \t]*#[ \t]*(define|undef)[ \t]|using[ \t]+namespace[ \t])")
      # A continued #define ends in a backslash, which would escape the list
      # separator after it.
      string(REPLACE "\\;" ";" _lines "${_lines}")
      set(_defined)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_src})
      foreach(_line ${_lines})
        if(_line MATCHES "^using")
          list(APPEND _errors "${_rel}: ${_line} (qualify the names, or put it inside a function)")
        elseif(_line MATCHES "#[ \t]*define[ \t]+([A-Za-z_0-9]+)")
          list(APPEND _defined ${CMAKE_MATCH_1})
        elseif(_line MATCHES "#[ \t]*undef[ \t]+([A-Za-z_0-9]+)")
          list(REMOVE_ITEM _defined ${CMAKE_MATCH_1})
        endif()
      endforeach()
      foreach(_macro ${_defined})
        list(APPEND _errors "${_rel}: defines ${_macro} and never undefines it")
      endforeach()
    endforeach()
  endforeach()
  if(_errors)
    list(REMOVE_DUPLICATES _errors)
    list(JOIN _errors "\n  " _text)
    message(FATAL_ERROR "Sources that would leak into the next source of their unity batch (or exclude "
                        "one with velka_unity_exclude and its reason):\n  ${_text}")
  endif()
endfunction()
# velka_unity_exclude(<reason> <sources...>): compile these alone (call it in
# the CMakeLists that makes their target).
include(${CMAKE_CURRENT_LIST_DIR}/UnbuiltSubsystems.cmake)

function(velka_unity_exclude reason)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Dependencies between Velka targets are checked once every CMakeLists has
# run (targets may be defined after their users): a required one that no
# CMakeLists defines is an error, so a misspelt name cannot drop a link.
# Names after OPTIONAL are linked only if they exist by then.
define_property(TARGET PROPERTY VELKA_REQUIRED_DEPS BRIEF_DOCS "Velka targets this one must link")
define_property(TARGET PROPERTY VELKA_OPTIONAL_DEPS BRIEF_DOCS "Velka targets this one links if they exist")

function(_velka_link_deps target scope)
  set(_optional FALSE)
  foreach(_lib ${ARGN})
    if(_lib STREQUAL "OPTIONAL")
      set(_optional TRUE)
    elseif(_optional)
      set_property(TARGET ${target} APPEND PROPERTY VELKA_OPTIONAL_DEPS ${_lib})
    else()
      if(_lib MATCHES "^Velka")
        set_property(TARGET ${target} APPEND PROPERTY VELKA_REQUIRED_DEPS ${_lib})
      endif()
      target_link_libraries(${target} ${scope} ${_lib})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY VELKA_LINK_SCOPE ${scope})
  set_property(GLOBAL APPEND PROPERTY VELKA_CHECKED_TARGETS ${target})
endfunction()

# Every engine library without flags of its own takes the shared precompiled
# header; one with its own options or definitions would not match it.
function(_velka_reuse_engine_pch)
  if(NOT VELKA_ENGINE_PCH)
    return()
  endif()
  get_property(_pch_options TARGET VelkaEnginePch PROPERTY COMPILE_OPTIONS)
  get_property(_pch_definitions TARGET VelkaEnginePch PROPERTY COMPILE_DEFINITIONS)
  get_property(_libraries GLOBAL PROPERTY VELKA_LIBRARIES)
  foreach(_lib ${_libraries})
    get_property(_options TARGET ${_lib} PROPERTY COMPILE_OPTIONS)
    get_property(_definitions TARGET ${_lib} PROPERTY COMPILE_DEFINITIONS)
    if(NOT "${_options}" STREQUAL "${_pch_options}" OR NOT "${_definitions}" STREQUAL "${_pch_definitions}")
      continue()
    endif()
    target_precompile_headers(${_lib} REUSE_FROM VelkaEnginePch)
    # A source with flags of its own compiles without it.
    get_target_property(_sources ${_lib} SOURCES)
    get_target_property(_dir ${_lib} SOURCE_DIR)
    foreach(_src ${_sources})
      get_property(_src_options SOURCE ${_src} DIRECTORY ${_dir} PROPERTY COMPILE_OPTIONS)
      get_property(_src_definitions SOURCE ${_src} DIRECTORY ${_dir} PROPERTY COMPILE_DEFINITIONS)
      if(_src_options OR _src_definitions)
        set_source_files_properties(${_src} DIRECTORY ${_dir} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# Called once at the end of the top directory.
function(velka_finish_configuration)
  get_property(_targets GLOBAL PROPERTY VELKA_CHECKED_TARGETS)
  set(_missing)
  foreach(_target ${_targets})
    get_target_property(_required ${_target} VELKA_REQUIRED_DEPS)
    foreach(_lib ${_required})
      if(_lib AND NOT TARGET ${_lib})
        list(APPEND _missing "${_target} -> ${_lib}")
      endif()
    endforeach()
    get_target_property(_optional ${_target} VELKA_OPTIONAL_DEPS)
    get_target_property(_scope ${_target} VELKA_LINK_SCOPE)
    foreach(_lib ${_optional})
      if(_lib AND TARGET ${_lib})
        target_link_libraries(${_target} ${_scope} ${_lib})
      endif()
    endforeach()
  endforeach()
  if(_missing)
    list(JOIN _missing "\n  " _text)
    message(FATAL_ERROR "Links to Velka targets that no CMakeLists defines (a typo, or a subsystem "
                        "not built yet: then name it after OPTIONAL):\n  ${_text}")
  endif()
  _velka_check_levels()
  velka_check_unbuilt_subsystems(${PROJECT_SOURCE_DIR}/Runtime/Core/Utilities/HookTable.h ${PROJECT_SOURCE_DIR}/Runtime
                                 ${PROJECT_SOURCE_DIR}/Platform ${PROJECT_SOURCE_DIR}/External)
  _velka_check_test_includes()
  _velka_check_unity_sources()
  _velka_reuse_engine_pch()
  if(VELKA_TSAN)
    _velka_trim_tsan_executables()
  endif()
  _velka_write_fuzz_targets()
  _velka_write_test_lists()
endfunction()

# A helper that another library's tests, a benchmark or a fuzz target use
# lives in its library's TestSupport folder: a file includes a header of a
# Tests folder only from that library's folder (a library's files are those
# of the deepest library folder holding them), or from that Tests folder.
function(_velka_owner_dir path dirs out)
  set(_owner "")
  foreach(_dir ${dirs})
    string(FIND "${path}" "${_dir}" _at)
    string(LENGTH "${_dir}" _length)
    string(LENGTH "${_owner}" _best)
    if(_at EQUAL 0 AND _length GREATER _best)
      set(_owner "${_dir}")
    endif()
  endforeach()
  set(${out} "${_owner}" PARENT_SCOPE)
endfunction()
function(_velka_check_test_includes)
  get_property(_libs GLOBAL PROPERTY VELKA_LIBRARIES)
  set(_dirs)
  foreach(_lib ${_libs})
    get_target_property(_dir ${_lib} VELKA_LIBRARY_DIR)
    file(RELATIVE_PATH _dir ${PROJECT_SOURCE_DIR} ${_dir})
    list(APPEND _dirs "${_dir}/")
  endforeach()
  set(_files)
  foreach(_root Runtime Platform External Benchmarks Fuzz TestSupport Tests)
    file(GLOB_RECURSE _found ${PROJECT_SOURCE_DIR}/${_root}/*.cpp ${PROJECT_SOURCE_DIR}/${_root}/*.h)
    list(APPEND _files ${_found})
  endforeach()
  set(_errors)
  foreach(_file ${_files})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_file})
    if(NOT _rel MATCHES "(^|/)(Tests|TestSupport|Fixtures|Benchmarks|Fuzz)/")
      continue()
    endif()
    file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/Tests/")
    foreach(_line ${_lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" _path "${_line}")
      string(REGEX REPLACE "^(.*/Tests/).*" "\\1" _folder "${_path}")
      string(FIND "${_rel}" "${_folder}" _at)
      if(_at EQUAL 0)
        continue()
      endif()
      _velka_owner_dir("${_rel}" "${_dirs}" _from)
      _velka_owner_dir("${_path}" "${_dirs}" _to)
      if(_from STREQUAL "" OR NOT _from STREQUAL _to)
        list(APPEND _errors "${_rel} includes ${_path}")
      endif()
    endforeach()
  endforeach()
  if(_errors)
    list(JOIN _errors "\n  " _text)
    message(FATAL_ERROR "Test helpers included from another library's Tests folder (move the helper into "
                        "its library's TestSupport folder):\n  ${_text}")
  endif()
endfunction()

# The level order, checked: every library links only libraries made before it
# (the order of the top CMakeLists' list), and its sources and headers include
# headers only of itself and of what it links, directly or through them, and
# never test code. A header belongs to the library whose folder holds it (the
# deepest one, for a library inside another's folder).
function(_velka_check_levels)
  get_property(_libs GLOBAL PROPERTY VELKA_LIBRARIES)
  set(_errors)
  set(_made)
  set(_dirs)
  foreach(_lib ${_libs})
    get_target_property(_dir ${_lib} VELKA_LIBRARY_DIR)
    file(RELATIVE_PATH _dir ${PROJECT_SOURCE_DIR} ${_dir})
    list(APPEND _dirs "${_dir}/")
    set(_closure ${_lib})
    get_target_property(_required ${_lib} VELKA_REQUIRED_DEPS)
    get_target_property(_optional ${_lib} VELKA_OPTIONAL_DEPS)
    foreach(_dep ${_required} ${_optional})
      if(NOT _dep IN_LIST _libs)
        continue()
      elseif(_dep IN_LIST _made)
        list(APPEND _closure ${_closure_${_dep}})
      else()
        list(APPEND _errors "${_lib} links ${_dep}, which comes after it in the list of libraries")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _closure)
    set(_closure_${_lib} ${_closure})
    list(APPEND _made ${_lib})
  endforeach()

  foreach(_lib ${_libs})
    list(FIND _libs ${_lib} _index)
    list(GET _dirs ${_index} _dir)
    file(GLOB_RECURSE _files ${PROJECT_SOURCE_DIR}/${_dir}*.cpp ${PROJECT_SOURCE_DIR}/${_dir}*.c ${PROJECT_SOURCE_DIR}/${_dir}*.h)
    foreach(_file ${_files})
      file(RELATIVE_PATH _file ${PROJECT_SOURCE_DIR} ${_file})
      if(_file MATCHES "/(Tests|Fixtures|TestSupport)/")
        continue()
      endif()
      file(STRINGS ${PROJECT_SOURCE_DIR}/${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      # The file itself is the first "include": it is skipped unless it is its library's.
      foreach(_path ${_file} ${_lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" _path "${_path}")
        if(NOT DEFINED "_owner_${_path}")
          set(_owner NONE)
          set(_length 0)
          set(_at 0)
          foreach(_candidate ${_dirs})
            string(FIND "${_path}" "${_candidate}" _found)
            string(LENGTH "${_candidate}" _candidate_length)
            if(_found EQUAL 0 AND _candidate_length GREATER _length)
              list(GET _libs ${_at} _owner)
              set(_length ${_candidate_length})
            endif()
            math(EXPR _at "${_at} + 1")
          endforeach()
          if(_path MATCHES "^TestSupport/|/(Tests|Fixtures|TestSupport)/")
            set(_owner TEST)
          endif()
          set("_owner_${_path}" ${_owner})
        endif()
        set(_owner ${_owner_${_path}})
        if(_path STREQUAL _file)
          if(NOT _owner STREQUAL _lib)
            break()
          endif()
        elseif(_owner STREQUAL "TEST")
          list(APPEND _errors "${_lib}: ${_file} includes test code (${_path})")
        elseif(NOT _owner STREQUAL "NONE" AND NOT _owner IN_LIST _closure_${_lib})
          list(APPEND _errors "${_lib}: ${_file} includes ${_path} of ${_owner}, which it does not link")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(_errors)
    list(JOIN _errors "\n  " _text)
    message(FATAL_ERROR "Libraries out of level order (a lower library reaches a higher one: give "
                        "it a hook, or move the code down):\n  ${_text}")
  endif()
endfunction()

# velka_add_subsystem(<target> <dir> <libs...> [OPTIONAL <libs...>]): one
# static library per folder, made of every .cpp below <dir> except its Tests,
# Fixtures and TestSupport folders and any sub-folder with a CMakeLists.txt of
# its own, which is a library of its own (no target while the folder has no
# sources). Call it in the top CMakeLists' list order: a library links only
# libraries made before it (checked at the end of configuration).
function(velka_add_subsystem target dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER _srcs EXCLUDE REGEX "/(Tests|Fixtures|TestSupport)/")
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS ${dir}/CMakeLists.txt)
  foreach(_list ${_lists})
    get_filename_component(_child ${_list} DIRECTORY)
    if(_child STREQUAL dir)
      continue()
    endif()
    foreach(_src ${_srcs})
      cmake_path(IS_PREFIX _child ${_src} _inside)
      if(_inside)
        list(REMOVE_ITEM _srcs ${_src})
      endif()
    endforeach()
  endforeach()
  if(NOT _srcs)
    return()
  endif()
  add_library(${target} STATIC ${_srcs})
  _velka_unity(${target})
  target_link_libraries(${target} PRIVATE velka_library_options)
  _velka_link_deps(${target} PUBLIC velka_options ${ARGN})
  set_property(TARGET ${target} PROPERTY VELKA_LIBRARY_DIR ${dir})
  set_property(GLOBAL APPEND PROPERTY VELKA_LIBRARIES ${target})
endfunction()

# velka_add_fixtures(<target> <dir> <libs...>): the fixture writer of a
# subsystem, every .cpp in <dir>, a library of its own so that only tests, fuzz
# targets, benchmarks and data generators link it and the engine never does.
# velka_add_test_library(<target> <dir> <libs...>): a static library of the
# sources below <dir> that only tests, fuzz targets and benchmarks link (a
# subsystem's fixture writer or its test doubles), never the engine. A folder
# of headers alone makes an interface library, so its users still link what
# the headers need.
function(velka_add_fixtures target dir)
  velka_add_test_library(${target} ${dir} ${ARGN})
endfunction()
function(velka_add_test_library target dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    add_library(${target} INTERFACE)
    _velka_link_deps(${target} INTERFACE velka_options ${ARGN})
    return()
  endif()
  add_library(${target} STATIC ${_srcs})
  _velka_unity(${target})
  set_target_properties(${target} PROPERTIES VELKA_TEST_CODE ON)
  _velka_link_deps(${target} PUBLIC velka_options ${ARGN})
endfunction()

# Every test executable links this: the test framework and what tests share.
add_library(velka_test_options INTERFACE)
if(VELKA_BUILD_TESTS)
  target_link_libraries(velka_test_options INTERFACE velka_options GTest::gtest GTest::gtest_main)
  # gcc's -include of the header needs this for ccache to cache the sources.
  target_compile_options(velka_test_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)

  # One precompiled header (the test framework and the common standard
  # headers) built once and reused by every test executable. Tests include
  # what they use; nothing depends on it (the header check builds without it).
  # The host is an executable so that its code model (-fPIE) matches theirs.
  if(VELKA_TEST_PCH)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/velka_test_pch.cpp CONTENT "int main() { return 0; }\n")
    add_executable(VelkaTestPch ${CMAKE_BINARY_DIR}/velka_test_pch.cpp)
    target_link_libraries(VelkaTestPch PRIVATE velka_test_options)
    set_target_properties(VelkaTestPch PROPERTIES VELKA_TEST_CODE ON)
    target_precompile_headers(VelkaTestPch PRIVATE
      <gtest/gtest.h>
      <algorithm> <atomic> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
      <map> <memory> <mutex> <set> <string> <thread> <unordered_map> <vector>)
  endif()
endif()

# Test folders with more sources than this become one executable per
# component (each first-level folder below Tests/; the files at its top stay
# in <target>), so one binary's link and run stay bounded as a subsystem grows.
set(VELKA_TEST_BINARY_LIMIT 40 CACHE STRING "Test sources per executable before a folder splits by component")

# velka_add_tests(<target> <dir> <libs...> [OPTIONAL <libs...>] [EXCLUDE <regex>]): GoogleTest
# executables of every .cpp below <dir>, each test registered with a timeout
# so a hang fails instead of stalling the run. Sets <target>_BINARIES in the
# caller to the executables made (one, or one per component).
function(velka_add_tests target dir)
  set(${target}_BINARIES "" PARENT_SCOPE)
  if(NOT VELKA_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  # EXCLUDE <regex>: sources below the folder that are no tests (plug-ins
  # the tests load, for instance).
  set(_args ${ARGN})
  list(FIND _args EXCLUDE _at)
  if(_at GREATER -1)
    math(EXPR _next "${_at} + 1")
    list(GET _args ${_next} _exclude)
    list(REMOVE_AT _args ${_next} ${_at})
    list(FILTER _srcs EXCLUDE REGEX "${_exclude}")
  endif()
  if(NOT _srcs)
    return()
  endif()

  set(_groups ${target})
  set(${target}_SOURCES ${_srcs})
  list(LENGTH _srcs _count)
  if(_count GREATER VELKA_TEST_BINARY_LIMIT)
    set(${target}_SOURCES)
    foreach(_src ${_srcs})
      file(RELATIVE_PATH _rel ${dir} ${_src})
      if(_rel MATCHES "^([^/]+)/")
        set(_component ${CMAKE_MATCH_1})
        string(REGEX REPLACE "Tests$" "" _stem ${target})
        set(_group ${_stem}${_component}Tests)
        if(NOT _group IN_LIST _groups)
          list(APPEND _groups ${_group})
        endif()
        list(APPEND ${_group}_SOURCES ${_src})
      else()
        list(APPEND ${target}_SOURCES ${_src})
      endif()
    endforeach()
    list(LENGTH ${target}_SOURCES _top)
    if(_top GREATER VELKA_TEST_BINARY_LIMIT)
      message(WARNING "${dir}: ${_top} test sources at the top of the folder; "
                      "move them into component folders (Tests/<Component>/) to split the executable")
    endif()
  endif()

  set(_made)
  foreach(_exe ${_groups})
    if(NOT ${_exe}_SOURCES)
      continue()
    endif()
    add_executable(${_exe} ${${_exe}_SOURCES})
    _velka_unity(${_exe})
    # Tests that name the standalone helpers run without the engine libraries.
    if("VelkaTestSupportStandalone" IN_LIST _args)
      target_link_libraries(${_exe} PRIVATE velka_test_options VelkaTestStartup)
    else()
      target_link_libraries(${_exe} PRIVATE velka_test_options VelkaTestSupport VelkaTestStartup)
    endif()
    _velka_link_deps(${_exe} PRIVATE ${_args})
    if(VELKA_TEST_PCH)
      target_precompile_headers(${_exe} REUSE_FROM VelkaTestPch)
    endif()
    set_target_properties(${_exe} PROPERTIES ENABLE_EXPORTS ON VELKA_TEST_CODE ON)
    # Listed when ctest starts rather than by running every binary at build time.
    gtest_discover_tests(${_exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
    set_property(GLOBAL APPEND PROPERTY VELKA_TEST_BINARIES ${_exe})
    list(APPEND _made ${_exe})
  endforeach()
  set(${target}_BINARIES ${_made} PARENT_SCOPE)
endfunction()

# velka_tsan_suites(<test-target> <gtest-patterns...>): the suites of a test
# executable that the thread sanitizer run covers. One call per executable;
# add a pattern to cover another threaded suite.
function(velka_tsan_suites target)
  if(NOT VELKA_BUILD_TESTS)
    return()
  endif()
  list(JOIN ARGN ":" _filter)
  set_property(GLOBAL APPEND PROPERTY VELKA_TSAN_ENTRIES "${target}|${_filter}")
endfunction()

# The thread sanitizer build runs only the suites velka_tsan_suites names, so
# its test executables are made of only the sources that define a test those
# filters select, and the sources that define none (shared helpers). A source
# whose test names are made at run time (parameterised and typed tests) stays.
function(_velka_trim_tsan_executables)
  get_property(_entries GLOBAL PROPERTY VELKA_TSAN_ENTRIES)
  set(_targets)
  foreach(_entry ${_entries})
    string(REPLACE "|" ";" _parts "${_entry}")
    list(GET _parts 0 _target)
    list(GET _parts 1 _filter)
    if(NOT TARGET ${_target})
      continue()
    endif()
    # gtest's wildcards as an anchored regex, one alternative per pattern.
    string(REPLACE ":" ";" _patterns "${_filter}")
    foreach(_pattern ${_patterns})
      string(REGEX REPLACE "([][.+^$(){}|\\])" "\\\\\\1" _regex "${_pattern}")
      string(REPLACE "*" ".*" _regex "${_regex}")
      string(REPLACE "?" "." _regex "${_regex}")
      list(APPEND _regexes_${_target} "^${_regex}$")
    endforeach()
    list(APPEND _targets ${_target})
  endforeach()
  list(REMOVE_DUPLICATES _targets)
  foreach(_target ${_targets})
    get_target_property(_srcs ${_target} SOURCES)
    get_target_property(_dir ${_target} SOURCE_DIR)
    set(_kept)
    foreach(_src ${_srcs})
      cmake_path(ABSOLUTE_PATH _src BASE_DIRECTORY ${_dir} OUTPUT_VARIABLE _path)
      if(NOT _path MATCHES "\\.(cpp|cc)$" OR NOT EXISTS ${_path})
        list(APPEND _kept ${_src})
        continue()
      endif()
      file(STRINGS ${_path} _tests REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_[A-Z_]+)[ \t]*\\(")
      set(_keep FALSE)
      if(NOT _tests)
        set(_keep TRUE)
      endif()
      foreach(_test ${_tests})
        if(NOT _test MATCHES "^[ \t]*(TEST|TEST_F)[ \t]*\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)")
          set(_keep TRUE)
          break()
        endif()
        set(_name "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
        foreach(_regex ${_regexes_${_target}})
          if(_name MATCHES "${_regex}")
            set(_keep TRUE)
            break()
          endif()
        endforeach()
        if(_keep)
          break()
        endif()
      endforeach()
      if(_keep)
        list(APPEND _kept ${_src})
      endif()
    endforeach()
    set_property(TARGET ${_target} PROPERTY SOURCES ${_kept})
  endforeach()
endfunction()

# velka_add_fuzzer(<target> <sources...> [OPTIONS <libFuzzer flags...>]): a
# libFuzzer target (fuzz builds only). A VelkaXSeeds executable, where one
# exists, writes the corpus of VelkaXFuzzer; CMake lists both in
# <build>/fuzz-targets.txt for the runner, with the flags the target must
# always run with.
function(velka_add_fuzzer target)
  cmake_parse_arguments(F "" "" "OPTIONS" ${ARGN})
  add_executable(${target} ${F_UNPARSED_ARGUMENTS})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  _velka_link_deps(${target} PRIVATE velka_options VelkaSerialize)
  set_property(GLOBAL APPEND PROPERTY VELKA_FUZZERS ${target})
  if(F_OPTIONS)
    set_property(TARGET ${target} PROPERTY VELKA_FUZZ_OPTIONS "${F_OPTIONS}")
  endif()
endfunction()

# velka_add_corpus_writer(<target>): a seed writer that fills
# <corpus>/<FuzzerName>/ for several fuzz targets at once.
function(velka_add_corpus_writer target)
  set_property(GLOBAL APPEND PROPERTY VELKA_CORPUS_WRITERS ${target})
endfunction()

# Lines of <build>/fuzz-targets.txt:
#   corpus <writer>                         fills <corpus>/<fuzzer name>/ folders
#   fuzzer <name> <executable> [<seeds>]    <seeds> writes into the fuzzer's folder
#   options <name> <flags...>               libFuzzer flags of that fuzzer's every run
function(_velka_write_fuzz_targets)
  get_property(_fuzzers GLOBAL PROPERTY VELKA_FUZZERS)
  get_property(_writers GLOBAL PROPERTY VELKA_CORPUS_WRITERS)
  set(_text "")
  if(_fuzzers)
    foreach(_writer ${_writers})
      string(APPEND _text "corpus $<TARGET_FILE:${_writer}>\n")
    endforeach()
  endif()
  foreach(_fuzzer ${_fuzzers})
    string(REGEX REPLACE "Fuzzer$" "Seeds" _seeds ${_fuzzer})
    string(APPEND _text "fuzzer ${_fuzzer} $<TARGET_FILE:${_fuzzer}>")
    if(TARGET ${_seeds})
      string(APPEND _text " $<TARGET_FILE:${_seeds}>")
    endif()
    string(APPEND _text "\n")
    get_target_property(_options ${_fuzzer} VELKA_FUZZ_OPTIONS)
    if(_options)
      list(JOIN _options " " _options)
      string(APPEND _text "options ${_fuzzer} ${_options}\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${_text}")
endfunction()

# <build>/test-binaries.txt: "<name> <executable>" per test executable, for
# the shuffled runs. <build>/tsan-suites.txt: "<name> <executable> <filter>".
function(_velka_write_test_lists)
  get_property(_binaries GLOBAL PROPERTY VELKA_TEST_BINARIES)
  set(_text "")
  foreach(_exe ${_binaries})
    string(APPEND _text "${_exe} $<TARGET_FILE:${_exe}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-binaries.txt CONTENT "${_text}")

  get_property(_entries GLOBAL PROPERTY VELKA_TSAN_ENTRIES)
  set(_text "")
  foreach(_entry ${_entries})
    string(REPLACE "|" ";" _parts "${_entry}")
    list(GET _parts 0 _target)
    list(GET _parts 1 _filter)
    if(NOT TARGET ${_target})
      message(FATAL_ERROR "velka_tsan_suites names ${_target}, which is not a test executable")
    endif()
    string(APPEND _text "${_target} $<TARGET_FILE:${_target}> ${_filter}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/tsan-suites.txt CONTENT "${_text}")
endfunction()

# Every header compiles on its own: one generated source per header, built as
# an object library (with the test framework's include path for the tests' own
# headers). Parsing the common standard headers was two thirds of each
# source's time, so they come precompiled: the check shows that a header
# includes every engine header it needs (the build itself shows the standard
# ones of the sources that use it).
function(velka_add_header_check target)
  set(_srcs)
  foreach(_root ${ARGN})
    file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${_root}/*.h)
    foreach(_header ${_headers})
      # X-macro lists have no include guard: they are expanded, not included.
      file(STRINGS ${_header} _guard REGEX "^#(pragma once|ifndef)" LIMIT_COUNT 1)
      if(NOT _guard)
        continue()
      endif()
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_header})
      string(REGEX REPLACE "[/.]" "_" _name ${_rel})
      set(_src ${CMAKE_BINARY_DIR}/HeaderCheck/${_name}.cpp)
      file(CONFIGURE OUTPUT ${_src} CONTENT "#include \"${_rel}\"\n")
      list(APPEND _srcs ${_src})
    endforeach()
  endforeach()
  add_library(${target} OBJECT ${_srcs})
  target_link_libraries(${target} PRIVATE velka_options)
  target_precompile_headers(${target} PRIVATE
    <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
    <limits> <map> <memory> <mutex> <new> <set> <span> <string> <string_view> <type_traits>
    <unordered_map> <utility> <vector>)
  if(VELKA_BUILD_TESTS)
    target_link_libraries(${target} PRIVATE GTest::gtest)
  endif()
endfunction()
