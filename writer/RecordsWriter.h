// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// The records writer's work on the store: one request served, from the checks of the store's
// file and folder to the transaction. No Qt: this code runs set-group-id.
#include "HiveFormat.h"
#include "WriterProtocol.h"
#include <functional>
#include <string>
#include <sys/types.h>

// The store and what its file and folder must be: owned by owner, of group group, the
// folder writable by nobody else, the file a plain one with one link and no permission
// beyond read and write for its owner and group. Anything else is refused untouched.
struct StorePlace {
    std::string file;
    uid_t owner = 0;
    gid_t group = 0;
    int busyWaitMs = kStoreBusyWaitMs; // the wait for another process's lock
};

// Each step of a write, named as it is reached ("locked", "value written", "committing",
// "committed"), for a test that kills the writer there.
using StepHook = std::function<void(const char* step)>;

WriterReply ServeRequest(const StorePlace& place, const WriterRequest& request,
                         const StepHook& step = {});

// Makes the store what it must be, as root: creates it when missing, empty, gives an existing
// one (and a journal a killed writer left) the owner, group and mode, removes a symbolic link
// in its place, and creates the tables. Returns an error message, or empty.
std::string PrepareStore(const StorePlace& place);
