# The list of unbuilt subsystems cannot go stale: a configuration passes
# over the tree as it is, and fails, naming the subsystem and its reserved
# entries, once the library a listed subsystem names exists.
#   cmake -DROOT=<source dir> -DWORK=<scratch dir> -P CheckUnbuiltSubsystems.cmake
include(${ROOT}/cmake/UnbuiltSubsystems.cmake)
set(_project ${ROOT}/Runtime/Core/Tests/CompileChecks/UnbuiltSubsystemProject)

function(_velka_configure name library rc_var out_var)
  file(REMOVE_RECURSE ${WORK}/${name})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${_project} -B ${WORK}/${name} -DVELKA_ROOT=${ROOT} -DVELKA_PROBE_LIBRARY=${library}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  set(${rc_var} ${_rc} PARENT_SCOPE)
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

_velka_configure(plain "" _rc _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the list check fails on the tree as it is:\n${_out}")
endif()

# Every listed subsystem, its library defined: the configuration fails on it.
velka_read_unbuilt_subsystems(${ROOT}/Runtime/Core/Utilities/HookTable.h _rows)
list(LENGTH _rows _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "no rows read from the list of unbuilt subsystems")
endif()
foreach(_row ${_rows})
  string(REPLACE "|" ";" _parts "${_row}")
  list(GET _parts 0 _id)
  list(GET _parts 1 _name)
  list(GET _parts 2 _library)
  _velka_configure(${_id} ${_library} _rc _out)
  if(_rc EQUAL 0)
    message(FATAL_ERROR "defining ${_library} while ${_id} is listed configures without an error")
  endif()
  string(REPLACE "\n" " " _flat "${_out}")
  string(REGEX REPLACE " +" " " _flat "${_flat}")
  if(NOT _flat MATCHES "${_name} \\(${_id}\\) is built by ${_library}, entries still reserved for it:")
    message(FATAL_ERROR "defining ${_library} fails without naming ${_id}:\n${_out}")
  endif()
endforeach()

# The message lists the entries themselves: occlusion culling's.
_velka_configure(occlusion VelkaCameraOcclusion _rc _out)
string(REPLACE "\n" " " _flat "${_out}")
string(REGEX REPLACE " +" " " _flat "${_flat}")
foreach(_entry CameraHooks.renderLoop.afterCullResultsRender)
  if(NOT _flat MATCHES "${_entry}")
    message(FATAL_ERROR "the occlusion-culling failure does not name ${_entry}:\n${_out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
message(STATUS "the list check fails on each listed subsystem whose library exists")
