// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "WriterProtocol.h"
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <iterator>

namespace {

// Wire names of the failures, indexed by each WriterFailure's value, so their order must follow
// the enum: "full" belongs to DiskFull and "no-resources" to NoResources. EncodeReply sends these
// names through WriterFailureName, and ParseReply matches against them, so changing a name here
// changes the protocol on both sides.
constexpr const char* kFailureNames[] = {
    "none",   "busy",        "damaged", "not-a-store", "full",   "denied",       "missing",
    "unsafe", "bad-request", "failed",  "config",      "server", "no-resources", "crowded"};
// Keeps the table's length equal to Crowded's value plus one, so every enumerator from None to
// Crowded has exactly one name.
static_assert(std::size(kFailureNames) == size_t(WriterFailure::Crowded) + 1);

// The first line of every reply, for example "velotip-records 1". ParseReply compares it whole, so
// a reply in another protocol version is refused.
std::string Header() {
    return std::string(kWriterName) + ' ' + std::to_string(kWriterProtocol);
}

// Splits at every separator and keeps empty parts: "a  b" gives "a", "", "b", and "" gives one
// empty part. A doubled space therefore changes the field counts that callers check, and the line
// is refused.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The lines of a text that ends with a newline; nothing when it does not.
std::optional<std::vector<std::string_view>> Lines(std::string_view text) {
    // A text without its final newline is refused whole, so output that was cut short never
    // parses. "x\ny\n" gives "x" and "y", and a lone "\n" gives one empty line.
    if (text.empty() || text.back() != '\n')
        return std::nullopt;
    text.remove_suffix(1);
    return Split(text, '\n');
}

// Parses the whole text as a decimal T. Leading spaces, any trailing character, an empty text and
// a value outside T's range all give nothing. For an unsigned T, from_chars accepts no sign at
// all.
template <class T> std::optional<T> Number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// A holder: "-" for the empty name, else its bytes in hex.
std::string HolderField(const std::string& ansi) {
    return ansi.empty() ? std::string("-") : HexOf(ansi);
}
// The empty name has the single spelling "-". An empty hex field is refused, as is a name longer
// than kMaxHolderBytes or one with a byte that ValidHolderBytes rejects.
std::optional<std::string> ParseHolder(std::string_view field) {
    if (field == "-")
        return std::string();
    auto bytes = BytesOfHex(field, kMaxHolderBytes);
    if (!bytes || bytes->empty() || !ValidHolderBytes(*bytes))
        return std::nullopt;
    return bytes;
}

// Hexadecimal floating point carries every bit of the long double, so ParseRequest, reading with
// chars_format::hex, gets back the same value. The text has no "0x" prefix, and from_chars in hex
// mode accepts none either.
std::string RateField(long double rate) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, rate, std::chars_format::hex);
    return std::string(text, result.ptr);
}

// Accepts only "0" or "1". When the field is refused, flag keeps its earlier value.
bool ParseFlag(std::string_view field, bool& flag) {
    if (field != "0" && field != "1")
        return false;
    flag = field == "1";
    return true;
}

// An absent value is "-". A present one is its type in decimal, a colon, then its first
// kMaxReportedValueBytes bytes in hex: type 4 with bytes 01 02 gives "4:0102".
std::string ValueField(const StoredValue& value) {
    if (!value.present)
        return "-";
    const std::string_view data(value.data.data(),
                                std::min(value.data.size(), kMaxReportedValueBytes));
    return std::to_string(value.type) + ':' + HexOf(data);
}

// Reverses ValueField. "4:" is a present value with no bytes. A missing colon, a type that is not
// plain decimal digits, or bad hex refuses the field.
std::optional<StoredValue> ParseValue(std::string_view field) {
    if (field == "-")
        return StoredValue{};
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto type = Number<uint32_t>(field.substr(0, colon));
    auto data = BytesOfHex(field.substr(colon + 1), kMaxReportedValueBytes);
    if (!type || !data)
        return std::nullopt;
    return StoredValue{true, *type, std::move(*data)};
}

// A word of an error's subject or cause: short, lower-case letters and dashes.
bool IsWord(std::string_view word) {
    // One to 32 characters, each a lower-case letter or a dash: "no-room" passes, while "No" and
    // "" do not.
    return !word.empty() && word.size() <= 32 && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || c == '-';
    });
}

} // namespace

// Two digits per byte, high nibble first, so byte 0xa5 becomes "a5" and the empty text stays
// empty.
std::string HexOf(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Both lengths are checked before any decoding. Only lower-case hex digits count, so "A5" is
// refused while "a5" gives the byte 0xa5.
std::optional<std::string> BytesOfHex(std::string_view hex, size_t maxBytes) {
    if (hex.size() % 2 != 0 || hex.size() / 2 > maxBytes)
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes += char(hi * 16 + lo);
    }
    return bytes;
}

const char* WriterFailureName(WriterFailure failure) {
    return kFailureNames[int(failure)];
}

bool ValidHolderBytes(std::string_view ansi) {
    // True when no byte is NUL or one of the five listed values; the empty text passes.
    return std::none_of(ansi.begin(), ansi.end(), [](char c) {
        const auto b = uint8_t(c);
        return b == 0 || b == 0x81 || b == 0x8d || b == 0x8f || b == 0x90 || b == 0x9d;
    });
}

std::vector<std::string> RequestArguments(const WriterRequest& request) {
    // Kept in WriterOp's order, because ops is indexed by the enumerator's value.
    static constexpr const char* ops[] = {"read", "check", "offer", "delete-all"};
    // The version comes first, then the operation, then the levels: a read of two levels gives
    // "1", "read" and the two level names.
    std::vector<std::string> args = {std::to_string(kWriterProtocol), ops[int(request.op)]};
    args.insert(args.end(), request.levels.begin(), request.levels.end());
    return args;
}

std::string RequestInput(const WriterRequest& request) {
    // Only an offer has standard input. The other operations send none, and ParseRequest refuses
    // any input for them.
    if (request.op != WriterOp::Offer)
        return {};
    const OfferFigures& o = request.offer;
    // For example, speed flag 1, value 250 and holder bytes "ab", with rate flag 0 and an empty
    // rate holder, give "speed 1 250 6162\nrate 0 <hex rate> -\n".
    return "speed " + std::string(o.speed ? "1 " : "0 ") + std::to_string(o.speedValue) + ' ' +
           HolderField(o.speedHolder) + "\nrate " + (o.rate ? "1 " : "0 ") +
           RateField(o.rateValue) + ' ' + HolderField(o.rateHolder) + '\n';
}

std::optional<WriterRequest> ParseRequest(const std::vector<std::string>& args,
                                          std::string_view input, std::string& why) {
    auto refuse = [&](const char* reason) -> std::optional<WriterRequest> {
        why = reason;
        return std::nullopt;
    };
    // The order of the checks decides which reason is reported: version, missing operation, input
    // size, levels, operation name, level count, then input.
    if (args.empty() || args[0] != std::to_string(kWriterProtocol))
        return refuse("unknown-version");
    if (args.size() < 2)
        return refuse("no-operation");
    if (input.size() > kMaxRequestBytes)
        return refuse("too-long");
    WriterRequest request;
    const std::string& op = args[1];
    request.levels.assign(args.begin() + 2, args.end());
    for (size_t i = 0; i < request.levels.size(); ++i) {
        if (!IsRecordLevel(request.levels[i]))
            return refuse("bad-level");
        // Counts earlier copies of this level, so the second of two equal names is the one
        // refused.
        if (std::count(request.levels.begin(), request.levels.begin() + i, request.levels[i]))
            return refuse("repeated-level");
    }
    const size_t count = request.levels.size();
    if (op == "read")
        request.op = WriterOp::Read;
    else if (op == "check")
        request.op = WriterOp::Check;
    else if (op == "offer")
        request.op = WriterOp::Offer;
    else if (op == "delete-all")
        request.op = WriterOp::DeleteAll;
    else
        return refuse("unknown-operation");
    // Read takes at least one level, DeleteAll takes none, and Check and Offer take exactly one.
    const bool countOk = request.op == WriterOp::Read        ? count >= 1
                         : request.op == WriterOp::DeleteAll ? count == 0
                                                             : count == 1;
    if (!countOk)
        return refuse("wrong-levels");
    if (request.op != WriterOp::Offer)
        return input.empty() ? std::optional(request) : refuse("unexpected-input");

    const auto lines = Lines(input);
    // Exactly two newline-terminated lines are required; a third line or a missing final newline
    // refuses the offer.
    if (!lines || lines->size() != 2)
        return refuse("bad-offer");
    const auto speed = Split((*lines)[0], ' ');
    const auto rate = Split((*lines)[1], ' ');
    // Each line must have exactly four space-separated fields, with the speed line first.
    if (speed.size() != 4 || speed[0] != "speed" || rate.size() != 4 || rate[0] != "rate")
        return refuse("bad-offer");
    OfferFigures& offer = request.offer;
    if (!ParseFlag(speed[1], offer.speed) || !ParseFlag(rate[1], offer.rate))
        return refuse("bad-offer");
    // Digits only: from_chars takes a minus sign, a plus sign never.
    const auto speedValue = speed[2].starts_with('-') ? std::nullopt : Number<int32_t>(speed[2]);
    if (!speedValue)
        return refuse("bad-speed");
    offer.speedValue = *speedValue;
    long double rateValue = 0;
    const auto [end, ec] = std::from_chars(rate[2].data(), rate[2].data() + rate[2].size(),
                                           rateValue, std::chars_format::hex);
    // Besides parsing the whole field, the rate must be finite and between 0 and kMaxRate. signbit
    // also turns away negative zero, which passes the comparison with 0.
    if (rate[2].empty() || ec != std::errc() || end != rate[2].data() + rate[2].size() ||
        !std::isfinite(rateValue) || rateValue < 0 || rateValue > kMaxRate ||
        std::signbit(rateValue))
        return refuse("bad-rate");
    offer.rateValue = rateValue;
    // Both holders are parsed before either is checked, so the single reason "bad-name" covers
    // both.
    const auto speedHolder = ParseHolder(speed[3]);
    const auto rateHolder = ParseHolder(rate[3]);
    if (!speedHolder || !rateHolder)
        return refuse("bad-name");
    offer.speedHolder = *speedHolder;
    offer.rateHolder = *rateHolder;
    return request;
}

std::string EncodeReply(const WriterRequest& request, const WriterReply& reply) {
    std::string text = Header() + '\n';
    // A server error has its own line. Its name and message are cut to kMaxServerNameBytes and
    // kMaxServerDetailBytes bytes before hex encoding, and an empty one is sent as "-".
    if (reply.failure == WriterFailure::Server) {
        auto field = [](const std::string& t, size_t max) {
            return t.empty() ? std::string("-") : HexOf(std::string_view(t).substr(0, max));
        };
        return text + "error server " + reply.cause + ' ' +
               field(reply.server, kMaxServerNameBytes) + ' ' +
               field(reply.detail, kMaxServerDetailBytes) + '\n';
    }
    if (reply.failure != WriterFailure::None) {
        text += std::string("error ") + WriterFailureName(reply.failure);
        // Subject and cause are sent together, and only when the subject is non-empty; for these
        // failures the cause is never sent alone.
        if (!reply.subject.empty())
            text += ' ' + reply.subject + ' ' + reply.cause;
        return text + '\n';
    }
    switch (request.op) {
    case WriterOp::Read:
        for (size_t i = 0; i < request.levels.size(); ++i) {
            text += "level " + request.levels[i];
            // at() throws std::out_of_range when the reply holds fewer levels than the request
            // names.
            const auto& level = reply.levels.at(i);
            if (!level) {
                text += " absent\n";
                continue;
            }
            // The four values go in the order in which ParseReply reads them back into
            // LevelValues.
            text += " present " + ValueField(level->speed) + ' ' + ValueField(level->rate) + ' ' +
                    ValueField(level->speedHolder) + ' ' + ValueField(level->rateHolder) + '\n';
        }
        return text;
    case WriterOp::Check:
        return text + "writable\n";
    case WriterOp::Offer:
        return text + "offered " + (reply.speedStored ? "1 " : "0 ") +
               (reply.rateStored ? "1\n" : "0\n");
    case WriterOp::DeleteAll:
        return text + "deleted\n";
    }
    // Reached only for a WriterOp value outside the four cases.
    return text;
}

std::optional<WriterReply> ParseReply(const WriterRequest& request, std::string_view text,
                                      std::string& why) {
    auto refuse = [&](const char* reason) -> std::optional<WriterReply> {
        why = reason;
        return std::nullopt;
    };
    // The size is checked before anything is split, so an overlong reply is refused without being
    // parsed.
    if (text.size() > kMaxReplyBytes)
        return refuse("the reply is too long");
    const auto lines = Lines(text);
    if (!lines || lines->empty() || (*lines)[0] != Header())
        return refuse("the reply does not start with the protocol's header");
    WriterReply reply;
    const auto first =
        lines->size() > 1 ? Split((*lines)[1], ' ') : std::vector<std::string_view>{};
    // Only a five-field "error server" line is a server error. An "error server" line with two or
    // four fields falls through to the next branch, whose loop skips "server", and is refused as
    // unknown.
    if (first.size() == 5 && first[0] == "error" && first[1] == "server") {
        auto field = [](std::string_view f, size_t max) {
            return f == "-" ? std::optional<std::string>("") : BytesOfHex(f, max);
        };
        const auto server = field(first[3], kMaxServerNameBytes);
        const auto detail = field(first[4], kMaxServerDetailBytes);
        if (lines->size() != 2 || !IsWord(first[2]) || !server || !detail)
            return refuse("a malformed error");
        reply.failure = WriterFailure::Server;
        reply.cause = first[2];
        reply.server = *server;
        reply.detail = *detail;
        return reply;
    }
    if (!first.empty() && first[0] == "error") {
        // An error is the whole reply: one line after the header, holding either a kind alone or a
        // kind, a subject and a cause.
        if (lines->size() != 2 || (first.size() != 2 && first.size() != 4))
            return refuse("a malformed error");
        // A server's error has its own form, above.
        for (int f = 1; f <= int(WriterFailure::Crowded); ++f)
            if (f != int(WriterFailure::Server) && first[1] == kFailureNames[f])
                reply.failure = WriterFailure(f);
        // The loop starts after "none", so "error none" is refused here as unknown.
        if (reply.failure == WriterFailure::None)
            return refuse("an unknown error");
        if (first.size() == 4) {
            if (!IsWord(first[2]) || !IsWord(first[3]))
                return refuse("a malformed error");
            reply.subject = first[2];
            reply.cause = first[3];
        }
        return reply;
    }
    // True only when the reply is exactly the header plus this one line.
    auto only = [&](std::string_view line) { return lines->size() == 2 && (*lines)[1] == line; };
    switch (request.op) {
    case WriterOp::Check:
        return only("writable") ? std::optional(reply) : refuse("an unexpected answer");
    case WriterOp::DeleteAll:
        return only("deleted") ? std::optional(reply) : refuse("an unexpected answer");
    case WriterOp::Offer:
        if (lines->size() != 2 || first.size() != 3 || first[0] != "offered" ||
            !ParseFlag(first[1], reply.speedStored) || !ParseFlag(first[2], reply.rateStored))
            return refuse("an unexpected answer");
        return reply;
    case WriterOp::Read:
        // Exactly one line per requested level, no more and no fewer.
        if (lines->size() != request.levels.size() + 1)
            return refuse("not one line for each level");
        for (size_t i = 0; i < request.levels.size(); ++i) {
            const auto fields = Split((*lines)[i + 1], ' ');
            // Lines must name the levels in the request's order, so reply.levels[i] answers
            // request.levels[i].
            if (fields.size() < 3 || fields[0] != "level" || fields[1] != request.levels[i])
                return refuse("a level out of order");
            // "absent" must stand alone; a longer absent line fails the present check below and is
            // refused.
            if (fields[2] == "absent" && fields.size() == 3) {
                reply.levels.emplace_back();
                continue;
            }
            if (fields[2] != "present" || fields.size() != 7)
                return refuse("a malformed level");
            std::optional<StoredValue> values[4];
            for (int v = 0; v < 4; ++v)
                if (!(values[v] = ParseValue(fields[3 + v])))
                    return refuse("a malformed value");
            // A present level is stored only after all four of its values have parsed.
            reply.levels.push_back(LevelValues{*values[0], *values[1], *values[2], *values[3]});
        }
        return reply;
    }
    return refuse("an unexpected answer");
}
