// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// Shared objects in the module's place that are not the module the program was built with:
// one from another version, one without the entry point.
#include "HttpModule.h"

#ifdef STRAY_WITH_ENTRY
namespace {
const VelotipHttpModule kOther = {
    VELOTIP_HTTP_ABI + 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}
extern "C" __attribute__((visibility("default"))) const VelotipHttpModule* velotip_http_module() {
    return &kOther;
}
#else
extern "C" __attribute__((visibility("default"))) int velotip_something_else() {
    return 1;
}
#endif
