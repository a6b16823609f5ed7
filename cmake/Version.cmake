# The program's version facts. The program, its desktop entry, its AppStream data, its manual
# page and its Debian package are all made from these, so a release changes only this file
# (and the version in the top-level project() call).
set(VELOTIP_NAME "Velotip")
# Executable, desktop file, icon and package go by this name.
set(VELOTIP_ID "velotip")
# AppStream wants a reverse-DNS id: the maker's host turned round (www.example.org gives
# org.example.velotip).
string(REGEX REPLACE "^www\\." "" _host "${VELOTIP_MAKER_HOST}")
string(REPLACE "." ";" _labels "${_host}")
list(REVERSE _labels)
list(JOIN _labels "." _reversed)
set(VELOTIP_APPSTREAM_ID "${_reversed}.${VELOTIP_ID}")
set(VELOTIP_VERSION "${PROJECT_VERSION}") # four numbers, as the Windows builds carried
set(VELOTIP_RELEASE "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(VELOTIP_RELEASE_DATE "2026-12-17")
set(VELOTIP_RELEASE_DATE_RFC2822 "Thu, 17 Dec 2026 00:00:00 +0000") # the same day, for Debian
string(SUBSTRING "${VELOTIP_RELEASE_DATE}" 0 4 VELOTIP_RELEASE_YEAR)
set(VELOTIP_DESCRIPTION
    "${VELOTIP_NAME} ${VELOTIP_RELEASE} - Testa la tua velocità di scrittura con la tastiera.")
set(VELOTIP_SUMMARY_IT "Testa la tua velocità di scrittura con la tastiera")
set(VELOTIP_SUMMARY_EN "Test your typing speed on the keyboard")
set(VELOTIP_LICENSE "GPL-3.0-or-later") # SPDX expression, for code, sentences and help alike
set(VELOTIP_COPYRIGHT_HOLDER "The Velotip developers")
set(VELOTIP_PACKAGE_VERSION
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(VELOTIP_PACKAGE_REVISION "1")
set(VELOTIP_MAINTAINER "${VELOTIP_COMPANY_NAME} <${VELOTIP_CONTACT_MAIL}>")
set(VELOTIP_HOMEPAGE "http://${VELOTIP_MAKER_HOST}/")
# The folder of the machine-wide records, which the package makes group-writable.
get_filename_component(VELOTIP_REGISTRY_DIR "${VELOTIP_REGISTRY_FILE}" DIRECTORY)
set(VELOTIP_GROUP "velotip")

configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${CMAKE_BINARY_DIR}/generated/Version.h @ONLY)
