# Run at install time (by `cmake --install` and by cpack): the manual pages filled in with
# the prefix being installed to, gzipped, and kestrawl-diag-sim's page as a link to
# kestrawl-diag's.
foreach(dir BINDIR MANDIR)
  if(IS_ABSOLUTE "${KESTRAWL_MAN_${dir}}")
    set(KESTRAWL_FULL_${dir} "${KESTRAWL_MAN_${dir}}")
  else()
    set(KESTRAWL_FULL_${dir} "${CMAKE_INSTALL_PREFIX}/${KESTRAWL_MAN_${dir}}")
  endif()
endforeach()

foreach(page kestrawl-diag kestrawl-diag-report)
  configure_file("${KESTRAWL_MAN_DOCS}/${page}.1.in" "${KESTRAWL_MAN_WORK}/${page}.1" @ONLY)
  execute_process(COMMAND gzip -9n -c "${KESTRAWL_MAN_WORK}/${page}.1"
                  OUTPUT_FILE "${KESTRAWL_MAN_WORK}/${page}.1.gz" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot gzip the manual page ${page}.1: ${failed}")
  endif()
endforeach()
file(CREATE_LINK kestrawl-diag.1.gz "${KESTRAWL_MAN_WORK}/kestrawl-diag-sim.1.gz" SYMBOLIC)
file(INSTALL "${KESTRAWL_MAN_WORK}/kestrawl-diag.1.gz" "${KESTRAWL_MAN_WORK}/kestrawl-diag-sim.1.gz"
             "${KESTRAWL_MAN_WORK}/kestrawl-diag-report.1.gz"
     DESTINATION "${KESTRAWL_FULL_MANDIR}/man1")
