# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Values that belong to a deployment, not to the code. Override with -D at configure time.
set(VELOTIP_MAKER_HOST "www.example.org" CACHE STRING "Host of the maker's web server")
set(VELOTIP_CONTACT_MAIL "autore@example.org" CACHE STRING "Contact mail address shown in the About window")
set(VELOTIP_CONTRIBUTION_MAIL "contributi@example.org" CACHE STRING "Address of the contribution mail")
set(VELOTIP_BETA_HOST "beta.example.org" CACHE STRING "Host of the beta tester's web site")
set(VELOTIP_AUTHOR_NAME "Mario Tastiera" CACHE STRING "Author's name shown in the About window")
set(VELOTIP_BETA_NAME "Lucia Provetta" CACHE STRING "Beta tester's name shown in the About window")
set(VELOTIP_COMPANY_NAME "Brellinwork" CACHE STRING "Company name of the maker")
set(VELOTIP_REGISTRY_FILE "/var/lib/velotip/registry.sqlite3" CACHE FILEPATH
    "Machine-wide records store, opened by velotip-records (VELOTIP_REGISTRY names a store the program opens itself)")
set(VELOTIP_RECORDS_CONFIG "/etc/velotip/records.conf" CACHE FILEPATH
    "Where velotip-records reads whether the records are kept here or on a PostgreSQL server")
set(VELOTIP_RECORDS_GROUP "velotip" CACHE STRING
    "System user and group that alone own the records store; velotip-records runs as that user")

configure_file(${CMAKE_CURRENT_LIST_DIR}/Deployment.h.in ${CMAKE_BINARY_DIR}/generated/Deployment.h @ONLY)
add_library(velotip_deployment INTERFACE)
target_include_directories(velotip_deployment INTERFACE ${CMAKE_BINARY_DIR}/generated)
