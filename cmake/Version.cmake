# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# The program's version facts. The program, its desktop entry, its AppStream data and its
# manual page are made from these, so a release changes this file and the version in the
# top-level project() call; debian/changelog gets the release's entry, and debian/rules
# refuses to build when its upstream version differs from project()'s.
set(VELOTIP_NAME "Velotip")
# Executable, desktop file, icon and package go by this name.
set(VELOTIP_ID "velotip")
# The AppStream id names the program for software centres and must never change, so it is
# fixed here rather than made from any deployment value.
set(VELOTIP_APPSTREAM_ID "org.velotip.Velotip")
set(VELOTIP_VERSION "${PROJECT_VERSION}") # all four numbers, 0.8.0.0
set(VELOTIP_RELEASE "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(VELOTIP_RELEASE_DATE "2026-12-17")
set(VELOTIP_DESCRIPTION
    "${VELOTIP_NAME} ${VELOTIP_RELEASE} - Testa la tua velocità di scrittura con la tastiera.")
set(VELOTIP_SUMMARY_IT "Testa la tua velocità di scrittura con la tastiera")
set(VELOTIP_SUMMARY_EN "Test your typing speed on the keyboard")
set(VELOTIP_LICENSE "GPL-3.0-or-later") # SPDX expression, for code, sentences and help alike
set(VELOTIP_COPYRIGHT_HOLDER "The Velotip developers")
# The maker's web server (a deployment value) is the homepage; debian/control repeats the
# default one.
set(VELOTIP_HOMEPAGE "https://${VELOTIP_MAKER_HOST}/")
# The folder of the machine-wide records, which the package makes group-writable.
get_filename_component(VELOTIP_REGISTRY_DIR "${VELOTIP_REGISTRY_FILE}" DIRECTORY)
set(VELOTIP_GROUP "velotip")

configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${CMAKE_BINARY_DIR}/generated/Version.h @ONLY)
