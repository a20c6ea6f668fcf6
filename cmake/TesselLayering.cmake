# tessel_layering_manifest(<file>): writes, for every target built from the
# source tree, its folder, its source files and the targets whose headers it
# may include: those it links, and what they link PUBLIC or INTERFACE, on and
# on (what CMake would hand it as usage requirements). A dependency's PRIVATE
# links are not among them. scripts/check-layering reads the file.
# Called once at the end of the top-level CMakeLists.txt, when every
# target_link_libraries has been seen.
#
# File format, one record a line, "key value":
#   root <path>            the source root, the tree's one include folder
#   target <name> <type>   starts a target's block
#   folder <path>          its SOURCE_DIR
#   source <path>          a source file in the tree (absolute)
#   uses <name>            a target it may use headers of
#   unreadable <item>      a link item this walk could not read

# The targets of <dir> and of every folder below it.
function(_tessel_layering_targets dir out)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _tessel_layering_targets("${_sub}" _below)
    list(APPEND _targets ${_below})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Reads one link item: <name> is the target built here that it names (empty
# for imported targets and plain libraries), <link_only> is TRUE for
# $<LINK_ONLY:...> (a static library's PRIVATE link, seen by whoever links
# it but giving no headers: not read further), <unreadable> TRUE for any
# other generator expression.
function(_tessel_layering_item item name link_only unreadable)
  set(_link_only FALSE)
  set(_unreadable FALSE)
  set(_name "")
  if(item MATCHES "^\\$<LINK_ONLY:.*>$")
    set(_link_only TRUE)
  elseif(item MATCHES "^::@")
    # CMake's marks around items linked from another folder.
  elseif(item MATCHES "\\$<")
    set(_unreadable TRUE)
  elseif(TARGET "${item}")
    get_target_property(_aliased "${item}" ALIASED_TARGET)
    if(_aliased)
      set(item "${_aliased}")
    endif()
    get_target_property(_imported "${item}" IMPORTED)
    if(NOT _imported)
      set(_name "${item}")
    endif()
  endif()
  set(${name} "${_name}" PARENT_SCOPE)
  set(${link_only} ${_link_only} PARENT_SCOPE)
  set(${unreadable} ${_unreadable} PARENT_SCOPE)
endfunction()

# The targets whose headers a target that links <target> may include:
# <target> itself and, transitively, its PUBLIC and INTERFACE links.
function(_tessel_layering_interface target out bad)
  set(_seen "")
  set(_bad "")
  set(_todo "${target}")
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen "${_t}")
    get_target_property(_items "${_t}" INTERFACE_LINK_LIBRARIES)
    if(NOT _items)
      continue()
    endif()
    foreach(_item IN LISTS _items)
      _tessel_layering_item("${_item}" _name _link_only _unreadable)
      if(_unreadable)
        list(APPEND _bad "${_item} (linked by ${_t})")
      elseif(_name)
        list(APPEND _todo "${_name}")
      endif()
    endforeach()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
  set(${bad} ${_bad} PARENT_SCOPE)
endfunction()

function(tessel_layering_manifest file)
  _tessel_layering_targets("${CMAKE_SOURCE_DIR}" _targets)
  set(_text "root ${CMAKE_SOURCE_DIR}\n")
  foreach(_t IN LISTS _targets)
    get_target_property(_type "${_t}" TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(_dir "${_t}" SOURCE_DIR)
    string(APPEND _text "target ${_t} ${_type}\nfolder ${_dir}\n")

    get_target_property(_sources "${_t}" SOURCES)
    if(NOT _sources)
      set(_sources "")
    endif()
    foreach(_s IN LISTS _sources)
      if(_s MATCHES "\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH _s BASE_DIRECTORY "${_dir}" NORMALIZE)
      # Generated files (moc, wayland-scanner) are not part of the layering.
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${_s}" NORMALIZE _generated)
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${_s}" NORMALIZE _in_tree)
      if(_in_tree AND NOT _generated)
        string(APPEND _text "source ${_s}\n")
      endif()
    endforeach()

    # What the target links itself (PUBLIC and PRIVATE), each with its own
    # interface. INTERFACE libraries compile nothing; their INTERFACE links
    # are what their headers may use.
    if(_type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_links "${_t}" INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(_links "${_t}" LINK_LIBRARIES)
    endif()
    if(NOT _links)
      set(_links "")
    endif()
    set(_uses "")
    foreach(_item IN LISTS _links)
      _tessel_layering_item("${_item}" _name _link_only _unreadable)
      if(_unreadable)
        string(APPEND _text "unreadable ${_item}\n")
      elseif(_name)
        _tessel_layering_interface("${_name}" _reached _bad)
        list(APPEND _uses ${_reached})
        foreach(_b IN LISTS _bad)
          string(APPEND _text "unreadable ${_b}\n")
        endforeach()
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _uses)
    list(REMOVE_ITEM _uses "${_t}")
    list(SORT _uses)
    foreach(_u IN LISTS _uses)
      string(APPEND _text "uses ${_u}\n")
    endforeach()
  endforeach()
  file(WRITE "${file}" "${_text}")
endfunction()

# The check of this tree, and the checker's own test on a small fixture
# project (tests/layering/), both in the unit layer.
function(tessel_layering_check)
  set(_manifest ${CMAKE_BINARY_DIR}/layering.txt)
  tessel_layering_manifest(${_manifest})
  if(NOT BUILD_TESTING)
    return()
  endif()
  # Debian's Python where there is one; the checker needs only its standard library.
  find_program(TESSEL_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(TESSEL_PYTHON3 python3 REQUIRED)
  add_test(NAME layering_check
    COMMAND ${TESSEL_PYTHON3} -B ${CMAKE_SOURCE_DIR}/scripts/check-layering ${_manifest})
  add_test(NAME layering_checker_test
    COMMAND ${TESSEL_PYTHON3} -B ${CMAKE_SOURCE_DIR}/tests/layering/test_check_layering.py)
  set_tests_properties(layering_check layering_checker_test PROPERTIES LABELS unit)
  # The fixture is configured as this tree was, never built.
  set_tests_properties(layering_checker_test PROPERTIES ENVIRONMENT
    "TESSEL_CMAKE=${CMAKE_COMMAND};TESSEL_CMAKE_GENERATOR=${CMAKE_GENERATOR};TESSEL_CMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM};TESSEL_CXX=${CMAKE_CXX_COMPILER}")
endfunction()
