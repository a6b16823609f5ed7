// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "PqLibrary.h"
#include <dlfcn.h>

namespace {

// Looks the symbol up and casts it to the function pointer type F. It stores the result even when
// it is null and returns whether the symbol was found.
template <class F> bool Take(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(::dlsym(library, name));
    return out != nullptr;
}

} // namespace

// api and loaded are function statics. The first call that finds every symbol fills api, and later
// calls return it without calling dlopen again. After a failure loaded stays false, so the next
// call tries the library again.
const PqApi* LoadPq() {
    static PqApi api;
    static bool loaded = false;
    if (loaded)
        return &api;
    // By its soname only: the dynamic loader looks in the system's folders, and in a
    // set-user-id process it ignores the caller's LD_LIBRARY_PATH.
    void* library = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    // Without the library, LoadPq returns null and api is never handed out.
    if (!library)
        return nullptr;
    // The && chain stops at the first missing symbol and leaves the later pointers unset. loaded
    // is true only when every symbol was found.
    loaded = Take(library, "PQconnectStart", api.connectStart) &&
             Take(library, "PQconnectPoll", api.connectPoll) &&
             Take(library, "PQstatus", api.status) && Take(library, "PQsocket", api.socket) &&
             Take(library, "PQerrorMessage", api.errorMessage) &&
             Take(library, "PQconnectionUsedPassword", api.connectionUsedPassword) &&
             Take(library, "PQfinish", api.finish) &&
             Take(library, "PQsetErrorVerbosity", api.setErrorVerbosity) &&
             Take(library, "PQsetnonblocking", api.setnonblocking) &&
             Take(library, "PQsendQueryParams", api.sendQueryParams) &&
             Take(library, "PQflush", api.flush) &&
             Take(library, "PQconsumeInput", api.consumeInput) &&
             Take(library, "PQisBusy", api.isBusy) && Take(library, "PQgetResult", api.getResult) &&
             Take(library, "PQresultStatus", api.resultStatus) &&
             Take(library, "PQresultErrorField", api.resultErrorField) &&
             Take(library, "PQresultErrorMessage", api.resultErrorMessage) &&
             Take(library, "PQntuples", api.ntuples) && Take(library, "PQnfields", api.nfields) &&
             Take(library, "PQgetvalue", api.getvalue) &&
             Take(library, "PQgetisnull", api.getisnull) && Take(library, "PQclear", api.clear) &&
             Take(library, "PQconninfoParse", api.conninfoParse) &&
             Take(library, "PQconninfoFree", api.conninfoFree) &&
             Take(library, "PQfreemem", api.freemem);
    // The handle is closed when a symbol is missing. Because loaded stays false, pointers already
    // taken into the library are never returned.
    if (!loaded) {
        ::dlclose(library);
        return nullptr;
    }
    return &api;
}
