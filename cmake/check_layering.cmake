# Fails the build when a source includes a folder it must not depend on.
# Run as: cmake -DSOURCE_DIR=... -DSTAMP=... -P check_layering.cmake
# (cmake/check_layering_test.cmake runs it over a tree of bad includes.)
#
# Every include is judged, however it is spelled: "#include", "#  include"
# or "# include", with <...> or "...". A quoted include is looked up beside
# the including file first, as the compiler does ("x.h", "../door/x.h"),
# then from the source root; <...> only from the source root.
#
# A file is judged by the most specific folder that has a rule, and so is
# the file it includes: folder|may include|tests may also include. Each
# folder may include itself; "X/*" is X and every folder under it; a name
# ending in .h is that one file. The third part is for the folder's tests
# and fuzz targets (*_test.cc, *_fuzz.cc, *_test_util.h).
#
# Dependencies run one way: session -> library -> core -> console -> drop
# files -> platform -> common, where the platform's links (platform/link)
# and terminal (platform/terminal) sit on the rest of it; in the library,
# downloads and uploads -> transfer -> core, and listings, downloads and
# uploads -> catalogue -> core: downloads never include uploads nor the
# other way round, and listings include neither, nor the transfer run. The
# helpers (xfer, checkers), the editor and the converter sit on common and
# platform only. The test helpers are layered the same way: tests/support
# on the platform, the console fakes (tests/support/console) on the
# console, the end-to-end harness (tests/support/door) on the core; the
# end-to-end tests (tests/*.cc) and the benchmarks may include any of the
# door and of the helpers.
cmake_minimum_required(VERSION 3.18)

set(door_below_core "door/console,door/drop_files,platform/*,common")
# What the tests of each layer may use besides their own folder's helpers:
# the shared helpers, the console fakes, the end-to-end harness.
set(support_generic "tests/support")
set(support_console "tests/support,tests/support/console")
set(support_door "tests/support,tests/support/console,tests/support/door")
set(library_support "${support_door},door/library/library_test_util.h")
set(rules
  "common||${support_generic}"
  "platform|common|${support_generic}"
  "platform/link|platform,common|${support_generic}"
  "platform/terminal|platform,common|${support_generic}"
  "door/drop_files|platform/*,common|${support_generic}"
  "door/console|door/drop_files,platform/*,common|${support_console}"
  "door/core|${door_below_core}|${support_door}"
  "door/library/catalogue|door/core,${door_below_core}|${library_support}"
  "door/library/listings|door/library/catalogue,door/core,${door_below_core}|${library_support}"
  "door/library/transfer|door/core,${door_below_core}|${library_support}"
  "door/library/downloads|door/library/transfer,door/library/catalogue,door/core,${door_below_core}|${library_support}"
  "door/library/uploads|door/library/transfer,door/library/catalogue,door/core,${door_below_core}|${library_support}"
  "door/library|door/library/*,door/core,${door_below_core}|${support_door}"
  "door/session|door/library/*,door/core,${door_below_core}|${support_door}"
  "editor|platform/*,common|${support_generic}"
  "areaconv|platform/*,common|${support_generic}"
  "xfer|platform/*,common|${support_generic}"
  "checkers|platform/*,common|${support_generic}"
  "tests/support|platform/*,common|"
  "tests/support/console|door/console,door/drop_files,platform/*,common,tests/support|"
  "tests/support/door|door/core,${door_below_core},tests/support|"
  "tests|tests/support/*,door/*,checkers,xfer,platform/*,common|"
  "bench|tests/support/*,door/*,checkers,xfer,platform/*,common|")
set(project_roots common platform door editor areaconv xfer checkers tests bench)
# Headers only their own folder (and its tests) may include.
set(private_headers "door/console/console_internal.h|door/console")
# Folders whose files are parts in an order: a part (x.h and x.cc) includes
# only the parts before it, and a file of the folder that is no part fails.
# Tests may include any part. The console's order is console_internal.h's
# list.
set(console_order
  door_exit local_feeder console console_internal local_screen session_clock console_wait line_settle
  console_output console_end dos_shell sysop_keys output_wait keys line_input show_text sysop_chat open_console external_program)
string(REPLACE ";" "," console_order "${console_order}")
set(part_orders "door/console|${console_order}")
# Data, not sources: never built, never judged.
set(unjudged tests/fixtures)

set(rule_folders "")
foreach(rule ${rules})
  string(REGEX REPLACE "\\|.*" "" folder "${rule}")
  list(APPEND rule_folders "${folder}")
endforeach()

# The most specific rule folder holding `path` (a path from the source
# root), or "" when none does.
function(folder_of path out)
  set(best "")
  set(best_length 0)
  foreach(folder ${rule_folders})
    string(LENGTH "${folder}" length)
    string(FIND "${path}" "${folder}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best "${folder}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Whether `entry` of a rule covers the included file `target`, which sits
# in rule folder `target_folder`.
function(entry_covers entry target target_folder out)
  set(covers FALSE)
  if(entry MATCHES "\\.h$")
    if(target STREQUAL entry)
      set(covers TRUE)
    endif()
  elseif(entry MATCHES "/\\*$")
    string(REGEX REPLACE "/\\*$" "" base "${entry}")
    string(FIND "${target_folder}/" "${base}/" at)
    if(at EQUAL 0)
      set(covers TRUE)
    endif()
  elseif(target_folder STREQUAL entry)
    set(covers TRUE)
  endif()
  set(${out} ${covers} PARENT_SCOPE)
endfunction()

# The included file as a path from the source root, or "" when it is none
# of the project's files. `spelled` is the include line's text.
function(resolve_include src_dir spelled out)
  string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" ignored "${spelled}")
  set(name "${CMAKE_MATCH_1}")
  string(REGEX MATCH "[<\"]" quote "${spelled}")
  set(found "")
  if(quote STREQUAL "\"")
    get_filename_component(beside "${name}" ABSOLUTE BASE_DIR "${src_dir}")
    if(EXISTS "${beside}")
      set(found "${beside}")
    endif()
  endif()
  if(found STREQUAL "")
    get_filename_component(found "${name}" ABSOLUTE BASE_DIR "${SOURCE_DIR}")
  endif()
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${found}")
  string(REGEX MATCH "^[^/]+" root "${rel}")
  list(FIND project_roots "${root}" is_ours)
  if(rel MATCHES "^\\.\\./" OR is_ours LESS 0)
    set(rel "")
  endif()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

set(problems "")
set(sources "")
foreach(root ${project_roots})
  file(GLOB_RECURSE found "${SOURCE_DIR}/${root}/*.cc" "${SOURCE_DIR}/${root}/*.h")
  list(APPEND sources ${found})
endforeach()
foreach(src ${sources})
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${src}")
  set(skip FALSE)
  foreach(data ${unjudged})
    string(FIND "${rel}" "${data}/" at)
    if(at EQUAL 0)
      set(skip TRUE)
    endif()
  endforeach()
  if(skip)
    continue()
  endif()
  folder_of("${rel}" folder)
  if(folder STREQUAL "")
    string(APPEND problems "  ${rel} is in no folder with a rule\n")
    continue()
  endif()
  foreach(rule ${rules})
    if(rule MATCHES "^${folder}\\|")
      string(REPLACE "|" ";" parts "${rule}|")
      list(GET parts 1 may)
      list(GET parts 2 test_may)
    endif()
  endforeach()
  string(REPLACE "," ";" may "${folder},${may}")
  set(is_test FALSE)
  if(rel MATCHES "_(test|fuzz)\\.cc$" OR rel MATCHES "_test_util\\.h$")
    set(is_test TRUE)
    string(REPLACE "," ";" test_may "${test_may}")
    list(APPEND may ${test_may})
  endif()
  # The file's place in its folder's order, if the folder has one.
  set(order "")
  set(place -1)
  foreach(entry ${part_orders})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 ordered_folder)
    if(ordered_folder STREQUAL folder AND NOT is_test)
      list(GET parts 1 order)
      string(REPLACE "," ";" order "${order}")
      get_filename_component(part "${rel}" NAME_WE)
      list(FIND order "${part}" place)
      if(place LESS 0)
        string(APPEND problems "  ${rel} is in no part of the order of ${folder}\n")
      endif()
    endif()
  endforeach()
  get_filename_component(src_dir "${src}" DIRECTORY)
  file(STRINGS "${src}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    resolve_include("${src_dir}" "${line}" target)
    if(target STREQUAL "")
      continue()
    endif()
    folder_of("${target}" target_folder)
    set(ok FALSE)
    foreach(entry ${may})
      entry_covers("${entry}" "${target}" "${target_folder}" covers)
      if(covers)
        set(ok TRUE)
        break()
      endif()
    endforeach()
    foreach(entry ${private_headers})
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 header)
      list(GET parts 1 owner)
      if(target STREQUAL header AND NOT folder STREQUAL owner)
        set(ok FALSE)
      endif()
    endforeach()
    if(ok AND place GREATER_EQUAL 0 AND target_folder STREQUAL folder)
      get_filename_component(target_part "${target}" NAME_WE)
      list(FIND order "${target_part}" target_place)
      if(target_place GREATER place)
        set(ok FALSE)
      endif()
    endif()
    if(NOT ok)
      string(APPEND problems "  ${rel} includes ${target}\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the layering:\n${problems}")
endif()
file(WRITE "${STAMP}" "")
