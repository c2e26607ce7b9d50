# A reservation compiles only when it names a subsystem of the unbuilt list:
# the probe must build with a listed subsystem and fail, on that name, with
# one the list does not hold (a built library).
#   cmake -DCXX=<compiler> -DROOT=<source dir> -DPROBE=<probe source> -P CheckReservedHook.cmake
function(_velka_probe subsystem rc_var out_var)
  execute_process(
    COMMAND ${CXX} -std=c++20 -fsyntax-only -I${ROOT} -DVELKA_PROBE_SUBSYSTEM=${subsystem} -x c++ ${PROBE}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  set(${rc_var} ${_rc} PARENT_SCOPE)
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

# The listed subsystem is the list's first row, so the check outlives the
# rows that leave it.
file(READ ${ROOT}/Runtime/Core/Utilities/HookTable.h _table)
string(REGEX MATCH "VELKA_UNBUILT_SUBSYSTEMS\\(X\\)[^X]*X\\(([A-Za-z0-9]+)," _row "${_table}")
set(_listed "${CMAKE_MATCH_1}")
if(_listed STREQUAL "")
  message(FATAL_ERROR "no row found in the unbuilt-subsystem list")
endif()
_velka_probe(${_listed} _rc _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "a reservation for a listed subsystem (${_listed}) does not compile:\n${_out}")
endif()

_velka_probe(Camera _rc _out)
if(_rc EQUAL 0)
  message(FATAL_ERROR "a reservation for a subsystem the list does not hold (Camera) compiles")
endif()
if(NOT _out MATCHES "Camera")
  message(FATAL_ERROR "the reservation for Camera fails for another reason:\n${_out}")
endif()
message(STATUS "a reservation for an unlisted subsystem does not compile")
