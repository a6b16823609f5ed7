// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// The talk between the program and velotip-records, the one process that opens the
// machine-wide records store. One request a run: the protocol version, the operation and the
// levels are its arguments, an offer's figures come on standard input, and one reply goes to
// standard output. Every line is ASCII; names and values travel as lower-case hex.
//
//   velotip-records 1 read <level>...        one to three distinct levels
//   velotip-records 1 check <level>          may this user store the level's records?
//   velotip-records 1 offer <level>          input: "speed <0|1> <int> <hex|->\n"
//                                                   "rate <0|1> <hex float> <hex|->\n"
//   velotip-records 1 delete-all
//
// The reply's first line is "velotip-records 1", then, for each level read,
// "level <name> absent" or "level <name> present <v> <v> <v> <v>" (Record, RateError, Vname,
// Ename; each "-" when absent or "<type>:<hex>"); "offered <0|1> <0|1>"; "writable";
// "deleted"; or, for any operation, "error <kind> [<subject> <cause>]", or for the records
// server "error server <cause> <hex name|-> <hex message|->".
#include "RecordRules.h"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kWriterProtocol = 1;
inline constexpr const char* kWriterName = "velotip-records";

// The bounds every request is checked against.
// A holder's name, in Windows-1252 bytes: the name dialog's line takes no more characters.
inline constexpr size_t kMaxHolderBytes = 255;
// An error percentage: errors × 100 is a 32-bit product over at least one character, so a
// real test never gives more (many errors over few characters do go past 100).
inline constexpr long double kMaxRate = 2147483647.0L;
inline constexpr size_t kMaxRequestBytes = 4 * kMaxHolderBytes + 256;
// A value longer than this is reported cut to it; no readable record is that long.
inline constexpr size_t kMaxReportedValueBytes = 65536;
// The server's name and message in an error, cut to these many bytes.
inline constexpr size_t kMaxServerNameBytes = 255;
inline constexpr size_t kMaxServerDetailBytes = 512;
inline constexpr size_t kMaxReplyBytes = 3 * 4 * (2 * kMaxReportedValueBytes + 16) + 1024;

enum class WriterOp { Read, Check, Offer, DeleteAll };

struct WriterRequest {
    WriterOp op = WriterOp::Read;
    std::vector<std::string> levels; // Read: one to three; Check and Offer: one
    OfferFigures offer;              // Offer only
};

// Why a request could not be served.
enum class WriterFailure {
    None,
    Busy,        // locked by another process past the wait
    Damaged,     // a damaged store
    NotAStore,   // some other file
    DiskFull,    // no room to write
    Denied,      // the system refused the writer (not installed as its own user)
    Missing,     // no store to write into: the administrator creates it
    Unsafe,      // the store or its folder is not as installed: owner, group, mode, a link
    BadRequest,  // a request outside the protocol or its bounds
    Failed,      // any other input/output error
    Config,      // the machine's records configuration cannot be used
    Server,      // the records server: cause a word, with the server's name and its message
    NoResources, // the system had no file descriptor or memory left for the writer
    Crowded,     // the caller's own earlier requests kept the writer waiting past the wait
};
const char* WriterFailureName(WriterFailure failure);

struct WriterReply {
    WriterFailure failure = WriterFailure::None;
    std::string subject, cause; // what was wrong and how, for Unsafe, BadRequest and Config:
                                // words; for Server, cause alone
    std::string server, detail; // Server: its name and what it or libpq said, as text
    std::vector<std::optional<LevelValues>> levels; // Read: the levels asked, in order
    bool speedStored = false, rateStored = false;   // Offer
};

// The request as arguments (after the program's path) and standard input.
std::vector<std::string> RequestArguments(const WriterRequest& request);
std::string RequestInput(const WriterRequest& request);
// Checks a request against the protocol and the bounds; on refusal, why (a few words).
std::optional<WriterRequest> ParseRequest(const std::vector<std::string>& args,
                                          std::string_view input, std::string& why);

std::string EncodeReply(const WriterRequest& request, const WriterReply& reply);
// Checks a reply against the request it answers; a malformed one gives nothing and why.
std::optional<WriterReply> ParseReply(const WriterRequest& request, std::string_view text,
                                      std::string& why);

// Bytes as lower-case hex, and back: nothing for an odd length, another digit or more than
// maxBytes bytes.
std::string HexOf(std::string_view bytes);
std::optional<std::string> BytesOfHex(std::string_view hex, size_t maxBytes);

// Windows-1252 text of a holder: no NUL and none of the five bytes without a character.
bool ValidHolderBytes(std::string_view ansi);
