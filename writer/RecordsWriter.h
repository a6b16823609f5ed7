// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// The records writer's work on the store: one request served, from the checks of the store's
// file and folder to the transaction. No Qt: this code runs set-user-id.
#include "StoreFormat.h"
#include "WriterProtocol.h"
#include <functional>
#include <string>
#include <sys/types.h>

// The store and what its file and folder must be: owned by owner, the folder writable by
// nobody else, the file a plain one with one link and no permission beyond read and write for
// its owner. Anything else is refused untouched. group is what --init gives the files; no
// group is granted anything.
struct StorePlace {
    std::string file;
    uid_t owner = 0;
    gid_t group = 0;
    int busyWaitMs = kStoreBusyWaitMs; // the wait for another process's lock
    // Whose request this is: one request per calling user works on the store at a time, so a
    // flood of one user's requests waits behind itself, not in front of another user's.
    uid_t caller = 0;
    // The caller's own file (a portable copy, run without privileges): others may read it, it
    // is made on the first store, and a folder where it cannot be made refuses the caller.
    // The machine-wide store is never one.
    bool own = false;
};

// Each step of a write, named as it is reached ("locked", "value written", "committing",
// "committed"), for a test that kills the writer there.
using StepHook = std::function<void(const char* step)>;

WriterReply ServeRequest(const StorePlace& place, const WriterRequest& request,
                         const StepHook& step = {});

// Makes the store what it must be, as root: gives the folder its owner and mode when they are
// wrong, removes a symbolic link in the store's place, and makes the store a new file with the
// tables and the records of the old one (copied with SQLite's backup), renamed over the old
// name. Descriptors and other names (hard links) of the old file are left with a file that
// nothing reads. Each thing done is added to done as a line. Returns an error message, or
// empty.
std::string PrepareStore(const StorePlace& place, std::string& done);
