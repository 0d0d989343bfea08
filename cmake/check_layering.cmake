# Fails the build when a source includes a folder it must not depend on.
# Run as: cmake -DSOURCE_DIR=... -DSTAMP=... -P check_layering.cmake
#
# Each folder may include itself and the folders listed after it; tests and
# fuzz targets of a folder may also include tests/support. Dependencies run
# one way: session -> library -> core -> console -> platform -> common; the
# helpers (xfer, checkers), the editor and the converter sit on common and
# platform only.
set(rules
  "common|common"
  "platform|platform,common"
  "door/console|door/console,platform,common"
  "door/core|door/core,door/console,platform,common"
  "door/library|door/library,door/core,door/console,platform,common"
  "door/session|door/session,door/library,door/core,door/console,platform,common"
  "editor|editor,platform,common"
  "areaconv|areaconv,platform,common"
  "xfer|xfer,platform,common"
  "checkers|checkers,platform,common")
set(project_roots common platform door editor areaconv xfer checkers tests bench)

set(problems "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  string(REPLACE "," ";" parts "${parts}")
  list(GET parts 0 folder)
  list(SUBLIST parts 1 -1 allowed)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.cc" "${SOURCE_DIR}/${folder}/*.h")
  foreach(src ${sources})
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${src}")
    set(may ${allowed})
    if(rel MATCHES "_(test|fuzz)\\.cc$" OR rel MATCHES "_test_util\\.h$")
      list(APPEND may tests/support)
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
        if(head STREQUAL "${dep}/")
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
