// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The HTTP module: one GET over libcurl behind the plain C interface of HttpModule.h.
#include "HttpModule.h"
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>

struct VelotipHttpSession {
    CURL* curl = nullptr;
    std::string body;
    std::string statusLine;
    std::string message;
    long status = 0;
    long maxBody = 0;
    bool tooLong = false;
    char errorText[CURL_ERROR_SIZE] = {};
};

namespace {

struct CurlUrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlStringFree {
    void operator()(char* s) const { curl_free(s); }
};
using CurlString = std::unique_ptr<char, CurlStringFree>;

CurlString urlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* s = nullptr;
    if (curl_url_get(u, part, &s, flags) != CURLUE_OK)
        return nullptr;
    return CurlString(s);
}

size_t collectBody(char* data, size_t size, size_t count, void* target) {
    auto* s = static_cast<VelotipHttpSession*>(target);
    const size_t n = size * count;
    // Stopping here bounds memory and time whatever the server claims or sends.
    if (s->body.size() + n > size_t(s->maxBody)) {
        s->tooLong = true;
        return 0; // anything but n breaks the transfer off
    }
    s->body.append(data, n);
    return n;
}

// Keeps the status line of the last response head (a 100 Continue may come first).
size_t collectStatusLine(char* data, size_t size, size_t count, void* target) {
    const size_t n = size * count;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        *static_cast<std::string*>(target) = line;
    }
    return n;
}

VelotipHttpSession* openSession() {
    static std::once_flag once;
    static CURLcode init = CURLE_OK;
    std::call_once(once, [] { init = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (init != CURLE_OK)
        return nullptr;
    auto s = std::make_unique<VelotipHttpSession>();
    s->curl = curl_easy_init();
    if (!s->curl)
        return nullptr;
    CURL* c = s->curl;
    // An empty cookie file switches the cookie engine on without reading anything: the
    // cookies live in this handle, and so in this session, only.
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, s.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collectStatusLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &s->statusLine);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, s->errorText);
    return s.release();
}

void closeSession(VelotipHttpSession* s) {
    if (!s)
        return;
    curl_easy_cleanup(s->curl);
    delete s;
}

int fail(VelotipHttpSession* s, std::string message) {
    s->body.clear(); // a body that broke off, an error's or a redirection's is no reply
    s->message = std::move(message);
    return 0;
}

int get(VelotipHttpSession* s, const char* url, const VelotipHttpLimits* limits) {
    s->body.clear();
    s->statusLine.clear();
    s->message.clear();
    s->status = 0;
    s->tooLong = false;
    s->errorText[0] = '\0';
    s->maxBody = limits->maxBodyBytes;

    std::unique_ptr<CURLU, CurlUrlFree> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK)
        return fail(s, std::string("Invalid address: ") + url);
    CurlString scheme = urlPart(parsed.get(), CURLUPART_SCHEME);
    CurlString host = urlPart(parsed.get(), CURLUPART_HOST);
    CurlString port = urlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || strcasecmp(scheme.get(), "http") != 0)
        return fail(s, std::string("Unsupported protocol: ") + url);
    if (!host || !port)
        return fail(s, std::string("Invalid address: ") + url);

    std::string hostLine = std::string("Host: ") + host.get();
    if (std::string(port.get()) != "80")
        hostLine += std::string(":") + port.get();
    // The leading empty "Host:" takes out the line libcurl would write first of all; the rest
    // of the list then goes out as it stands, in this order.
    const char* const lines[] = {"Host:", "Content-Type: text/html", hostLine.c_str(),
                                 "Accept: text/html, */*",
                                 "User-Agent: Mozilla/3.0 (compatible; Indy Library)"};
    std::unique_ptr<curl_slist, SlistFree> headers;
    for (const char* line : lines) {
        curl_slist* grown = curl_slist_append(headers.get(), line);
        if (!grown)
            return fail(s, "Out of memory");
        if (!headers)
            headers.reset(grown); // later appends hand back the same head
    }

    CURL* c = s->curl;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limits->connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits->totalTimeoutMs);
    // Refused before the first byte when the server announces a longer body.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits->maxBodyBytes));
    curl_easy_setopt(c, CURLOPT_CURLU, parsed.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    CURLcode rc = curl_easy_perform(c);
    // The handle must not keep pointers into what is freed when this call ends.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_CURLU, nullptr);

    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &s->status);
    const bool success = s->status >= 200 && s->status <= 299;
    if (s->tooLong || rc == CURLE_FILESIZE_EXCEEDED)
        return fail(s, "Reply longer than " + std::to_string(limits->maxBodyBytes) + " bytes");
    if (rc != CURLE_OK)
        return fail(s, s->errorText[0] ? s->errorText : curl_easy_strerror(rc));
    if (!success)
        return fail(s, s->statusLine.empty() ? "HTTP status " + std::to_string(s->status)
                                             : s->statusLine);
    return 1;
}

long status(const VelotipHttpSession* s) {
    return s->status;
}

const char* body(const VelotipHttpSession* s, size_t* size) {
    *size = s->body.size();
    return s->body.data();
}

const char* message(const VelotipHttpSession* s) {
    return s->message.c_str();
}

const VelotipHttpModule kModule = {VELOTIP_HTTP_ABI, openSession, closeSession, get,
                                   status,           body,        message};

} // namespace

extern "C" __attribute__((visibility("default"))) const VelotipHttpModule* velotip_http_module() {
    return &kModule;
}
