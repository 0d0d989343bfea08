# What `cmake --install` puts under the prefix, and the Debian package CPack
# builds from it. Nothing is installed outside the prefix.
#   bin/                 the programs a sysop runs: qelmo-ra, qelmoq,
#                        qxconfig, areaconv, qelmo-index
#   libexec/qelmo/       the helpers the door runs (qelmo-xfer, scan, zzap);
#                        the door finds them as ../libexec/qelmo from its own
#                        directory and puts that directory first on its
#                        children's PATH
#   share/man/man1, man5 the manual pages, compressed; the pages of the
#                        files the door shares with the BBS (drop file, user
#                        record, transfer log, FILES.BBS) are made from
#                        doc/*.md, their one source
#   share/qelmo/         run-demo.sh and demo/ (the demo BBS, its builder
#                        make_demo.py and the example viewer programs/viewzip)
#   share/doc/qelmo/     the sysop guide, the demo walkthrough, the README,
#                        copyright, changelog.gz
include(GNUInstallDirs)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

install(TARGETS qelmo-ra qelmoq qxconfig areaconv qelmo-index RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS qelmo-xfer scan zzap RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/qelmo)

# Section-5 pages made from the Markdown pages of the same files.
set(qelmo_man_date 2024-06-01)
set(qelmo_generated_pages "")
foreach(pair "drop-file.md=dorinfo.def.5" "user-record.md=exitinfo.bbs.5" "transfer-log.md=dszlog.5"
             "files-bbs.md=files.bbs.5")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 markdown)
  list(GET pair 1 page)
  set(target ${CMAKE_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${target}
                     COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/md2man.py
                             ${CMAKE_SOURCE_DIR}/doc/${markdown} ${target} ${PROJECT_VERSION} ${qelmo_man_date}
                     DEPENDS ${CMAKE_SOURCE_DIR}/doc/${markdown} ${CMAKE_SOURCE_DIR}/scripts/md2man.py VERBATIM)
  list(APPEND qelmo_generated_pages ${page})
endforeach()

# Manual pages and the changelog go in compressed, as Debian policy has it;
# -n keeps the archives reproducible.
set(qelmo_man_pages qelmo-ra.1 qelmoq.1 qxconfig.1 areaconv.1 qelmo-xfer.1 scan.1 zzap.1 qelmo-index.1
                    Qelmo.cnf.5 protocol.qx.5 flsearch.qx.5)
set(qelmo_compressed "")
foreach(page ${qelmo_man_pages} ${qelmo_generated_pages} changelog)
  if(page STREQUAL "changelog")
    set(source ${CMAKE_SOURCE_DIR}/packaging/changelog)
  elseif(page IN_LIST qelmo_generated_pages)
    set(source ${CMAKE_BINARY_DIR}/man/${page})
  else()
    set(source ${CMAKE_SOURCE_DIR}/man/${page})
  endif()
  set(target ${CMAKE_BINARY_DIR}/compressed/${page}.gz)
  add_custom_command(OUTPUT ${target}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
                     COMMAND sh -c "gzip -9nc '${source}' > '${target}'"
                     DEPENDS ${source} VERBATIM)
  list(APPEND qelmo_compressed ${target})
  if(page MATCHES "\\.([15])$")
    install(FILES ${target} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${CMAKE_MATCH_1})
  endif()
endforeach()
add_custom_target(qelmo_compressed_docs ALL DEPENDS ${qelmo_compressed})

install(PROGRAMS ${CMAKE_SOURCE_DIR}/run-demo.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/qelmo)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qelmo/demo
        USE_SOURCE_PERMISSIONS PATTERN "__pycache__" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/doc/sysop-guide.md ${CMAKE_SOURCE_DIR}/doc/demo.md ${CMAKE_SOURCE_DIR}/README.md
              ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/compressed/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: qelmo_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelmo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Qelmo developers <qelmo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file-transfer door for Remote Access and QuickBBS style BBSes")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The door gives a BBS caller the board's file areas: lists, new files,\nsearches, Zmodem downloads and uploads through lrzsz, uploads checked\nwith ClamAV and the archive tools, under the BBS's ratio, time and\naccess rules. It reads and writes the BBS's DORINFOn.DEF, EXITINFO.BBS\nand FILES.BBS.\n.\nWith the configuration editor qxconfig, the area converter, manual\npages, a sysop guide and a demo BBS.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (libc6, libstdc++6, libncursesw6, ...)
# come from shlibdeps; listed here is only what the door runs: the drivers,
# ClamAV, the archive tools, and python3 for the installed demo.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lrzsz, clamav, unzip, p7zip-full, lhasa, arj, unar, bzip2, xz-utils, zstd, lz4, lzip | plzip, python3")
# clamd holds the signatures once for every node instead of clamscan loading
# them for each upload; recommended, not required: clamscan still checks
# without it, and a sysop may run clamd on another machine (tcp:HOST:PORT).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "clamav-daemon")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/qelmo")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
