# Fails the build when a source includes a folder it must not depend on.
# Run as: cmake -DSOURCE_DIR=... -DSTAMP=... -P check_layering.cmake
#
# Each folder may include itself and the folders listed after it; a file is
# judged by the most specific folder that has a rule. Tests and fuzz targets
# of a folder may also include tests/support and the library's test harness
# (door/library/library_test_util.h). Dependencies run one way: session ->
# library -> core -> console -> platform -> common; in the library, downloads
# and uploads -> transfer -> core, and listings, downloads and uploads ->
# catalogue -> core: downloads never include uploads nor the other way round,
# and listings include neither, nor the transfer run. The helpers (xfer,
# checkers), the editor and the converter sit on common and platform only.
set(rules
  "common|common"
  "platform|platform,common"
  "door/console|door/console,platform,common"
  "door/core|door/core,door/console,platform,common"
  "door/library/catalogue|door/library/catalogue,door/core,door/console,platform,common"
  "door/library/listings|door/library/listings,door/library/catalogue,door/core,door/console,platform,common"
  "door/library/transfer|door/library/transfer,door/core,door/console,platform,common"
  "door/library/downloads|door/library/downloads,door/library/transfer,door/library/catalogue,door/core,door/console,platform,common"
  "door/library/uploads|door/library/uploads,door/library/transfer,door/library/catalogue,door/core,door/console,platform,common"
  "door/library|door/library,door/core,door/console,platform,common"
  "door/session|door/session,door/library,door/core,door/console,platform,common"
  "editor|editor,platform,common"
  "areaconv|areaconv,platform,common"
  "xfer|xfer,platform,common"
  "checkers|checkers,platform,common")
set(project_roots common platform door editor areaconv xfer checkers tests bench)

set(rule_folders "")
foreach(rule ${rules})
  string(REGEX REPLACE "\\|.*" "" folder "${rule}")
  list(APPEND rule_folders "${folder}")
endforeach()

set(problems "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  string(REPLACE "," ";" parts "${parts}")
  list(GET parts 0 folder)
  list(SUBLIST parts 1 -1 allowed)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.cc" "${SOURCE_DIR}/${folder}/*.h")
  foreach(src ${sources})
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${src}")
    # A file in a subfolder with a rule of its own is judged there.
    set(deeper FALSE)
    foreach(other ${rule_folders})
      string(LENGTH "${other}" other_length)
      string(LENGTH "${folder}" folder_length)
      if(other_length GREATER folder_length)
        string(FIND "${rel}" "${other}/" at)
        if(at EQUAL 0)
          set(deeper TRUE)
        endif()
      endif()
    endforeach()
    if(deeper)
      continue()
    endif()
    set(may ${allowed})
    if(rel MATCHES "_(test|fuzz)\\.cc$" OR rel MATCHES "_test_util\\.h$")
      list(APPEND may tests/support door/library/library_test_util.h)
    endif()
    file(STRINGS "${src}" includes REGEX "^#include \"[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" target "${line}")
      string(REGEX MATCH "^[^/]+" root "${target}")
      list(FIND project_roots "${root}" is_ours)
      if(is_ours LESS 0)
        continue()
      endif()
      set(ok FALSE)
      foreach(dep ${may})
        string(LENGTH "${dep}/" n)
        string(SUBSTRING "${target}" 0 ${n} head)
        if(head STREQUAL "${dep}/" OR target STREQUAL "${dep}")
          set(ok TRUE)
          break()
        endif()
      endforeach()
      if(NOT ok)
        string(APPEND problems "  ${rel} includes ${target}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the layering:\n${problems}")
endif()
file(WRITE "${STAMP}" "")
