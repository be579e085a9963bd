/*
 * Follows the cause links of an Error to find its code or join its messages, and turns OpenSSL's
 * per-thread error queue into an Error.
 */
#include "logic/common/error.h"

#include <openssl/err.h>

namespace kavri {

std::error_code Error::code() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        // A zero code tests false, so errors made from a message alone are passed over.
        if (e->code_) return e->code_;
    }
    return {};
}

std::string Error::full_chain() const {
    std::string out = message_;
    for (const Error* e = cause(); e != nullptr; e = e->cause()) {
        out += ": ";
        out += e->message_;
    }
    return out;
}

Error Error::from_os(std::error_code ec) {
    Error e(ec.message());
    e.code_ = ec;
    return e;
}

Error openssl_error() {
    std::string text;
    const char* file = nullptr;
    int line = 0;
    const char* func = nullptr;
    const char* data = nullptr;
    int flags = 0;
    // Each call removes the oldest entry and 0 means none is left, so the loop leaves the queue
    // empty.
    while (unsigned long code = ERR_get_error_all(&file, &line, &func, &data, &flags)) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        if (!text.empty()) text += "; ";
        text += buf;
        // Only ERR_TXT_STRING marks the data as printable text.
        if (data != nullptr && (flags & ERR_TXT_STRING) != 0 && *data != '\0') {
            text += " (";
            text += data;
            text += ')';
        }
    }
    return Error(text.empty() ? std::string("no OpenSSL error reported") : text);
}

void clear_openssl_errors() {
    ERR_clear_error();
}

}  // namespace kavri
