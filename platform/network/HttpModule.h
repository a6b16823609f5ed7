// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// The interface of the HTTP module, a shared object beside the executable that carries
// libcurl. The program opens it only when it first sends a request, so that starting up and
// showing windows never map libcurl and the TLS, Kerberos and LDAP libraries behind it. Plain
// C types only: nothing of C++ or Qt crosses between the two sides.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Raised whenever a field or the meaning of a call changes.
#define VELOTIP_HTTP_ABI 1

typedef struct VelotipHttpSession VelotipHttpSession;

typedef struct VelotipHttpLimits {
    long connectTimeoutMs; // name lookup and connection
    long totalTimeoutMs;   // the whole request, connection included
    long maxBodyBytes;     // a longer body fails the request
} VelotipHttpLimits;

typedef struct VelotipHttpModule {
    int abi; // VELOTIP_HTTP_ABI of the module's build
    // A session keeps its cookies until it is closed. Null when libcurl cannot start.
    VelotipHttpSession* (*open)(void);
    void (*close)(VelotipHttpSession* session);
    // One GET of a UTF-8 address with "/" separators. Returns 1 when a 2xx response arrived
    // whole, 0 for every other outcome.
    int (*get)(VelotipHttpSession* session, const char* url, const VelotipHttpLimits* limits);
    // After get: the response's status code (0 when none arrived), the body (after success,
    // otherwise empty) and, after a failure, its reason in UTF-8. Valid until the next get or
    // close.
    long (*status)(const VelotipHttpSession* session);
    const char* (*body)(const VelotipHttpSession* session, size_t* size);
    const char* (*message)(const VelotipHttpSession* session);
} VelotipHttpModule;

// The module's only exported symbol.
typedef const VelotipHttpModule* (*VelotipHttpEntry)(void);
#define VELOTIP_HTTP_ENTRY "velotip_http_module"

#ifdef __cplusplus
}
#endif
