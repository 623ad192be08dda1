# Installing (`cmake --install build`) and the Debian package (`cpack -G DEB` in the build
# directory). The package's version, revision, date and maintainer come from the newest
# entry of packaging/debian/changelog; its licence text from LICENSE.
include(GNUInstallDirs)
set(kestrawl_debian ${CMAKE_CURRENT_LIST_DIR}/../packaging/debian)
set(kestrawl_staging ${CMAKE_BINARY_DIR}/packaging)

# The newest changelog entry: "kestrawl-diag (0.1.0-1) ..." and its trailer line.
file(STRINGS ${kestrawl_debian}/changelog kestrawl_entry LIMIT_COUNT 1)
file(STRINGS ${kestrawl_debian}/changelog kestrawl_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT kestrawl_entry MATCHES "^kestrawl-diag \\(([^-]+)-([0-9]+)\\)")
  message(FATAL_ERROR "packaging/debian/changelog: no version in '${kestrawl_entry}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog is at ${CMAKE_MATCH_1}, the project at "
                      "${PROJECT_VERSION}: add a changelog entry")
endif()
set(KESTRAWL_DEBIAN_REVISION ${CMAKE_MATCH_2})
if(NOT kestrawl_trailer MATCHES "^ -- (.+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
  message(FATAL_ERROR "packaging/debian/changelog: no maintainer and date in '${kestrawl_trailer}'")
endif()
set(KESTRAWL_MAINTAINER "${CMAKE_MATCH_1}")
set(kestrawl_day ${CMAKE_MATCH_2})
set(kestrawl_year ${CMAKE_MATCH_4})
set(kestrawl_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND kestrawl_months ${CMAKE_MATCH_3} kestrawl_month)
math(EXPR kestrawl_month "${kestrawl_month} + 1" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${kestrawl_day}" kestrawl_length)
if(kestrawl_length EQUAL 1)
  set(kestrawl_day 0${kestrawl_day})
endif()
if(kestrawl_month LESS 10)
  set(kestrawl_month 0${kestrawl_month})
endif()
set(KESTRAWL_RELEASE_DATE ${kestrawl_year}-${kestrawl_month}-${kestrawl_day})

install(TARGETS kestrawl-diag kestrawl-diag-sim kestrawl-diag-report
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages are filled in when they are installed, so that they name the paths of
# the prefix they go to (/usr/local by `cmake --install`, /usr in the package), and gzipped
# there. kestrawl-diag-sim's page is a link to kestrawl-diag's.
install(CODE "
  set(KESTRAWL_MAN_DOCS \"${CMAKE_CURRENT_LIST_DIR}/../docs\")
  set(KESTRAWL_MAN_WORK \"${CMAKE_BINARY_DIR}/man\")
  set(KESTRAWL_MAN_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(KESTRAWL_MAN_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
  set(KESTRAWL_VERSION \"${PROJECT_VERSION}\")
  set(KESTRAWL_RELEASE_DATE \"${KESTRAWL_RELEASE_DATE}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/InstallManPage.cmake\")
")

# What only the Debian package holds, in a component that a plain install leaves out: the
# copyright file, the changelog and lintian's overrides.
file(READ ${CMAKE_CURRENT_LIST_DIR}/../LICENSE kestrawl_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" kestrawl_unused "${kestrawl_license}")
set(KESTRAWL_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright [^\n]+\n\n" "" kestrawl_license "${kestrawl_license}")
string(REGEX REPLACE "\n+$" "" kestrawl_license "${kestrawl_license}")
string(REGEX REPLACE "\n\n" "\n.\n" kestrawl_license "${kestrawl_license}")
string(REPLACE "\n" "\n " kestrawl_license "${kestrawl_license}")
set(KESTRAWL_LICENSE_BODY " ${kestrawl_license}")
configure_file(${kestrawl_debian}/copyright.in ${kestrawl_staging}/copyright @ONLY)

add_custom_command(
  OUTPUT ${kestrawl_staging}/changelog.Debian.gz
  COMMAND gzip -9n -c ${kestrawl_debian}/changelog > ${kestrawl_staging}/changelog.Debian.gz
  DEPENDS ${kestrawl_debian}/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(kestrawl_debian_changelog ALL DEPENDS ${kestrawl_staging}/changelog.Debian.gz)

set(kestrawl_docdir ${CMAKE_INSTALL_DATADIR}/doc/kestrawl-diag)
install(FILES ${kestrawl_staging}/copyright ${kestrawl_staging}/changelog.Debian.gz
        DESTINATION ${kestrawl_docdir} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${kestrawl_debian}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kestrawl-diag COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrawl-diag)
set(CPACK_PACKAGE_CONTACT "${KESTRAWL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "diagnostic for the Kestrawl 48-channel analog-input card")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads the card's 48 channels once a second in both byte orders and shows\n"
    "them side by side in a terminal, with keys for the nine input ranges.\n"
    "Includes kestrawl-diag-sim, the same program on a simulated card, and\n"
    "kestrawl-diag-report, which draws a recording as a self-contained HTML page.\n"
    "Members of the group kestrawl may run kestrawl-diag without sudo.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KESTRAWL_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The libraries, as dpkg-shlibdeps finds them; adduser for the postinst's group, and setcap
# for its capability (without it the program still runs under sudo).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
# libpq is loaded only when a PostgreSQL store is asked for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin, libpq5")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${kestrawl_debian}/postinst ${kestrawl_debian}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Staged with DESTDIR, so that the install prefix the manual page is filled in with is /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
                                 "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
include(CPack)
