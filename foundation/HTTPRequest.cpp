/*
 * Builds requests and replies and converts the text they carry. The shorter constructors delegate
 * to the full one, filling in empty values. SetMultipartFile quotes the part names, picks a
 * boundary that none of the contents holds, then assembles the body in one string. The
 * query-string functions share JoinPairs and differ only in the encoder they pass to it.
 */
#include "foundation/HTTPRequest.h"

#include <string_view>
#include <utility>
#include <vector>

#include "foundation/StringUtils.h"

namespace zavra {

namespace {

// The ranges are spelled out for ASCII, so the locale has no influence and bytes from 0x80 upwards
// are never unreserved.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The value of a hexadecimal digit, or -1.
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Key and value are encoded separately, before "=" and "&" are added, so the separators themselves
// stay literal.
template <typename Encode>
std::string JoinPairs(const std::unordered_map<std::string, std::string>& params, Encode encode) {
    std::vector<std::string> pairs;
    pairs.reserve(params.size());
    for (const auto& [key, value] : params) {
        pairs.push_back(encode(key) + "=" + encode(value));
    }
    return Join(pairs.begin(), pairs.end(), "&");
}

// A part name or file name inside a quoted header parameter: the bytes that
// would close the quotes or the header line are percent-encoded, as browsers
// do for form fields.
std::string QuotedPartName(const std::string& name) {
    std::string result;
    result.reserve(name.size());
    for (char c : name) {
        switch (c) {
            case '"':
                result += "%22";
                break;
            case '\r':
                result += "%0D";
                break;
            case '\n':
                result += "%0A";
                break;
            default:
                result += c;
        }
    }
    return result;
}

// The usual boundary, or a longer one when some part's content contains it
// (such a content would otherwise end its part early).
std::string ChooseBoundary(const std::vector<std::string_view>& contents) {
    std::string boundary = kMultipartBoundary;
    // Each candidate is built from the constant, not from the previous candidate, so the suffixes
    // run "_1", "_2" and so on. A content holding the constant followed by "_1" rejects both the
    // plain boundary and the first suffix, and "_2" is tried next.
    for (int suffix = 1;; ++suffix) {
        bool clash = false;
        for (std::string_view content : contents) {
            if (content.find(boundary) != std::string_view::npos) {
                clash = true;
                break;
            }
        }
        if (!clash) {
            return boundary;
        }
        boundary = std::string(kMultipartBoundary) + "_" + std::to_string(suffix);
    }
}

}  // namespace

// Null data gives an empty body whatever size says, because the end pointer then adds 0.
HTTPResponse::HTTPResponse(int status, const void* data, size_t size)
    : body(static_cast<const char*>(data), static_cast<const char*>(data) + (data != nullptr ? size : 0)),
      status(status) {}

HTTPResponse::HTTPResponse(int status, std::string savedPath) : filePath(std::move(savedPath)), status(status) {}

HTTPRequest::HTTPRequest(std::string url, Method method, Headers headers, Params params, std::string downloadPath,
                         Callback callback)
    : url(std::move(url)),
      downloadPath(std::move(downloadPath)),
      method(method),
      headers(std::move(headers)),
      params(std::move(params)),
      callback(std::move(callback)) {}

HTTPRequest::HTTPRequest(std::string url, Method method, Headers headers, Params params, Callback callback)
    : HTTPRequest(std::move(url), method, std::move(headers), std::move(params), std::string(), std::move(callback)) {}

HTTPRequest::HTTPRequest(std::string url, Method method, Callback callback)
    : HTTPRequest(std::move(url), method, Headers(), Params(), std::string(), std::move(callback)) {}

void HTTPRequest::SetMultipartFile(const void* data, size_t size, const std::string& filename) {
    // Null data becomes an empty view, so the file part is still written, with no bytes in it.
    const std::string_view bytes(static_cast<const char*>(data), data != nullptr ? size : 0);
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string_view> contents{bytes};
    for (const auto& [key, value] : params) {
        fields.emplace_back(QuotedPartName(key), value);
    }
    const std::string quotedFilename = QuotedPartName(filename);
    // The views point into the strings in fields, so they are taken only after that vector is
    // complete. Growing it later could move the strings and leave the views dangling. The names
    // are checked in their quoted form, which is what goes into the body.
    for (const auto& [name, value] : fields) {
        contents.push_back(name);
        contents.push_back(value);
    }
    contents.push_back(quotedFilename);
    const std::string boundary = ChooseBoundary(contents);

    std::string body;
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + quotedFilename + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    // Appended by pointer and length, so zero bytes in the file data do not cut it short.
    body.append(bytes.data(), bytes.size());
    // The line break before the boundary belongs to the delimiter, not to the file, and the
    // trailing "--" marks the end of the whole body.
    body += "\r\n--" + boundary + "--\r\n";
    multipartBody = std::move(body);
    headers.try_emplace("Content-Type", "multipart/form-data; boundary=" + boundary);
}

const char* MethodToString(HTTPRequest::Method method) {
    switch (method) {
        case HTTPRequest::GET:
            return "GET";
        case HTTPRequest::POST:
            return "POST";
    }
    return "";
}

std::string URLEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        // Plain char may be signed, and a negative value would index outside kHex after the shift.
        // As an unsigned byte, 0xE9 splits into 14 and 9 and becomes "%e9".
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            result += c;
        } else {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 0xF];
        }
    }
    return result;
}

// Reads one character at a time. Percent means a "%" has been seen but not yet written, and Digit
// means one hexadecimal digit is also held back in first. For "%41" the digits give 4 * 16 + 1 =
// 65, which is "A". A "+" is copied as it is, not turned into a space.
std::string URLDecode(const std::string& text) {
    enum class State { Normal, Percent, Digit };
    State state = State::Normal;
    char first = 0;
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state) {
            case State::Normal:
                if (c == '%') {
                    state = State::Percent;
                } else {
                    result += c;
                }
                break;
            case State::Percent:
                if (HexValue(byte) >= 0) {
                    first = c;
                    state = State::Digit;
                } else {
                    result += '%';
                    result += c;
                    state = State::Normal;
                }
                break;
            case State::Digit:
                if (HexValue(byte) >= 0) {
                    result += static_cast<char>(HexValue(static_cast<unsigned char>(first)) * 16 + HexValue(byte));
                    state = State::Normal;
                } else if (c == '%') {
                    // The held "%" and digit were no escape, so they are written out, while the
                    // new "%" may start one. "%4%41" therefore becomes "%4A".
                    result += '%';
                    result += first;
                    state = State::Percent;
                } else {
                    result += '%';
                    result += first;
                    result += c;
                    state = State::Normal;
                }
                break;
        }
    }
    // Text that ends inside an escape still has characters held back. Writing them here keeps
    // "50%" and "%4" unchanged instead of losing their ends.
    if (state == State::Percent) {
        result += '%';
    } else if (state == State::Digit) {
        result += '%';
        result += first;
    }
    return result;
}

// The pair "a b" and "c&d" becomes "a%20b=c%26d", so a "&" inside a value cannot be taken for a
// separator.
std::string EncodeQueryString(const std::unordered_map<std::string, std::string>& params) {
    return JoinPairs(params, [](const std::string& s) { return URLEncode(s); });
}

std::string JoinQueryString(const std::unordered_map<std::string, std::string>& params) {
    return JoinPairs(params, [](const std::string& s) { return s; });
}

}  // namespace zavra
