# The list of subsystems not built yet (VELKA_UNBUILT_SUBSYSTEMS in
# Runtime/Core/Utilities/HookTable.h) names, for each subsystem, the library
# that will build it. A configuration that defines one of those libraries
# while its subsystem is still listed fails, naming the subsystem and the
# hook entries still reserved for it: the change that builds a subsystem
# takes it off the list and fills its entries, or the entries would silently
# do nothing.
#
#   velka_check_unbuilt_subsystems(<HookTable.h> <folder>...)
# reads the list from the header and the reservations from every *Hooks.h
# below the folders.

# "<Id>|<name>|<library>" for each row of the list, in its order.
function(velka_read_unbuilt_subsystems header out_var)
  file(READ "${header}" _text)
  string(REGEX MATCH "#define VELKA_UNBUILT_SUBSYSTEMS\\(X\\)[^\n]*(\n[^\n]*\\\\)*\n[^\n]*" _list "${_text}")
  if(NOT _list)
    message(FATAL_ERROR "${header} holds no VELKA_UNBUILT_SUBSYSTEMS list")
  endif()
  string(REGEX MATCHALL "X\\([A-Za-z0-9_]+, *\"[^\"]*\", *\"[^\"]*\"\\)" _rows "${_list}")
  set(_out)
  foreach(_row ${_rows})
    string(REGEX REPLACE "X\\(([A-Za-z0-9_]+), *\"([^\"]*)\", *\"([^\"]*)\"\\)" "\\1|\\2|\\3" _row "${_row}")
    list(APPEND _out "${_row}")
  endforeach()
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

function(velka_check_unbuilt_subsystems header)
  velka_read_unbuilt_subsystems("${header}" _rows)
  set(_hook_headers)
  foreach(_folder ${ARGN})
    file(GLOB_RECURSE _found "${_folder}/*Hooks.h")
    list(APPEND _hook_headers ${_found})
  endforeach()
  list(SORT _hook_headers)
  set(_reservations)
  foreach(_file ${_hook_headers})
    file(STRINGS "${_file}" _lines REGEX "VELKA_RESERVED_HOOK\\(")
    foreach(_line ${_lines})
      if(_line MATCHES "VELKA_RESERVED_HOOK\\( *([A-Za-z0-9_]+), *([^,]+), *([A-Za-z0-9_]+)\\)")
        string(STRIP "${CMAKE_MATCH_2}" _field)
        list(APPEND _reservations "${CMAKE_MATCH_3}|${CMAKE_MATCH_1}.${_field}")
      endif()
    endforeach()
  endforeach()
  set(_problems)
  foreach(_row ${_rows})
    string(REPLACE "|" ";" _parts "${_row}")
    list(GET _parts 0 _id)
    list(GET _parts 1 _name)
    list(GET _parts 2 _library)
    if(NOT TARGET ${_library})
      continue()
    endif()
    set(_entries)
    foreach(_reservation ${_reservations})
      if(_reservation MATCHES "^${_id}\\|(.*)$")
        list(APPEND _entries "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(_entries)
      list(JOIN _entries ", " _entries)
    else()
      set(_entries "none")
    endif()
    list(APPEND _problems "${_name} (${_id}) is built by ${_library}, entries still reserved for it: ${_entries}")
  endforeach()
  if(_problems)
    list(JOIN _problems "\n  " _text)
    message(FATAL_ERROR "Subsystems on the list of unbuilt subsystems (Runtime/Core/Utilities/HookTable.h) "
                        "whose library exists: take each off the list and fill its entries in the same change.\n  ${_text}")
  endif()
endfunction()
