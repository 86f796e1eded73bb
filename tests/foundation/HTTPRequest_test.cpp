/*
 * Pins down how requests are encoded and put together, by comparing results with literal expected
 * bytes. Percent coding comes first because the query string tests use it to build some of their
 * expected text. Nothing is sent: requests and responses live in memory, and where a callback
 * matters the test calls it itself. The multipart tests construct a request with its parameters
 * and headers, then call SetMultipartFile, which writes parameters and file into the body and
 * settles the Content-Type.
 */
#include "foundation/HTTPRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavra {
namespace httprequest_test {

// Spells out the ASCII ranges because isalnum can change its answer with the locale. Taking an
// unsigned char keeps bytes from 128 up positive, so they fall outside the ranges.
bool IsUnreservedByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

TEST(URLCodingTest, EncodeAndDecodeCases) {
    struct Case {
        std::string plain;
        std::string encoded;
    };
    // Escapes are written per byte with lowercase hex digits, so the two UTF-8 bytes c3 a9 become
    // two escapes. The string with a zero byte needs its explicit length 2, or it would be built
    // empty.
    const Case cases[] = {
        {"a b/c~", "a%20b%2fc~"},
        {"\xc3\xa9", "%c3%a9"},
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {std::string("\0\xff", 2), "%00%ff"},
        {"q=1&r=2", "q%3d1%26r%3d2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(URLEncode(c.plain), c.encoded) << c.plain;
        EXPECT_EQ(URLDecode(c.encoded), c.plain) << c.encoded;
    }
}

TEST(URLCodingTest, InvalidEscapesDecodeUnchanged) {
    struct Case {
        std::string input;
        std::string decoded;
    };
    // A percent sign that starts no complete escape is kept together with the character after it,
    // and decoding goes on behind them. In "%%41" the second sign is used up that way, so 41 stays
    // text; in "%4%41" the pair "%4" is kept and "%41" still becomes "A". A plus sign does not
    // turn into a space.
    const Case cases[] = {
        {"%41%4a", "AJ"}, {"100%", "100%"},  {"%zz", "%zz"},     {"%4", "%4"},        {"%%41", "%%41"},
        {"%4%41", "%4A"}, {"%4A%", "J%"},    {"%4g", "%4g"},     {"%\xc3\xa9", "%\xc3\xa9"},
        {"%e\xc3", "%e\xc3"}, {"a+b", "a+b"}, {"%2F%2f", "//"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(URLDecode(c.input), c.decoded) << c.input;
    }
}

// Every byte, alone and between neighbours: the encoding holds only
// unreserved bytes and well-formed escapes, and decoding restores the input.
TEST(URLCodingTest, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string encoded = URLEncode(one);
        if (IsUnreservedByte(static_cast<unsigned char>(b))) {
            EXPECT_EQ(encoded, one);
        } else {
            ASSERT_EQ(encoded.size(), 3u) << b;
            // Room for the percent sign, two digits and the terminating zero. The padding matters
            // for small values: 10 must give "%0a", not "%a".
            char expected[4];
            std::snprintf(expected, sizeof expected, "%%%02x", b);
            EXPECT_EQ(encoded, expected);
        }
        EXPECT_EQ(URLDecode(encoded), one) << b;
        all += one;
    }
    EXPECT_EQ(URLDecode(URLEncode(all)), all);
}

TEST(QueryStringTest, EncodedAndJoinedPairs) {
    EXPECT_EQ(EncodeQueryString({{"q", "x y"}}), "q=x%20y");
    EXPECT_EQ(JoinQueryString({{"q", "x y"}}), "q=x y");
    EXPECT_EQ(EncodeQueryString({}), "");
    EXPECT_EQ(JoinQueryString({}), "");
    // Separators inside a key or value are escaped while the one joining them stays literal, so
    // the pair can still be split.
    EXPECT_EQ(EncodeQueryString({{"a&b", "c=d"}}), "a%26b=c%3dd");

    // Several pairs come in the map's own order.
    const HTTPRequest::Params params{{"one", "1"}, {"two words", "2"}, {"three", "/3"}};
    // Walking the same map for the expected pairs keeps the test independent of how Params orders
    // its keys.
    std::vector<std::string> pairs;
    for (const auto& [key, value] : params) {
        pairs.push_back(URLEncode(key) + "=" + URLEncode(value));
    }
    EXPECT_EQ(EncodeQueryString(params), pairs[0] + "&" + pairs[1] + "&" + pairs[2]);
}

TEST(HTTPRequestTest, ConstructorsAndMethodNames) {
    int calls = 0;
    HTTPRequest full("http://h/p", HTTPRequest::POST, {{"H", "v"}}, {{"k", "v"}}, "/tmp/x",
                     [&](const HTTPResponse&) { ++calls; });
    EXPECT_EQ(full.url, "http://h/p");
    EXPECT_EQ(full.method, HTTPRequest::POST);
    EXPECT_EQ(full.headers.at("H"), "v");
    EXPECT_EQ(full.params.at("k"), "v");
    EXPECT_EQ(full.downloadPath, "/tmp/x");
    EXPECT_TRUE(full.multipartBody.empty());
    full.callback(HTTPResponse());
    EXPECT_EQ(calls, 1);

    HTTPRequest shortForm("http://h/q", HTTPRequest::GET, nullptr);
    EXPECT_TRUE(shortForm.headers.empty());
    EXPECT_TRUE(shortForm.params.empty());
    EXPECT_TRUE(shortForm.downloadPath.empty());

    EXPECT_STREQ(MethodToString(HTTPRequest::GET), "GET");
    EXPECT_STREQ(MethodToString(HTTPRequest::POST), "POST");
    // A value outside the enum gives an empty string, not null; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(MethodToString(static_cast<HTTPRequest::Method>(7)), "");

    const char bytes[] = {'a', '\0', 'b'};
    // The length is passed separately, so the zero byte in the middle does not end the body.
    HTTPResponse inMemory(404, bytes, 3);
    EXPECT_EQ(inMemory.status, 404);
    EXPECT_EQ(inMemory.body, std::vector<char>(bytes, bytes + 3));
    EXPECT_TRUE(inMemory.filePath.empty());
    HTTPResponse saved(200, std::string("/tmp/f"));
    EXPECT_EQ(saved.filePath, "/tmp/f");
    EXPECT_TRUE(saved.body.empty());
}

TEST(MultipartTest, BodyBytesForPlainParts) {
    // The data ends in its own CR LF. The body must keep it and add another before the closing
    // boundary.
    const std::string data("PK\0\x01\xff\r\n", 7);
    struct Case {
        HTTPRequest::Params params;
        std::string expected;
    };
    // Written out as a literal, so a change to the default boundary shows up here.
    const std::string b = "0xKhTmLbOuNdArY";
    const std::string filePart = "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.zip\"\r\n" +
                                 "Content-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + b + "--\r\n";
    const Case cases[] = {
        {{}, filePart},
        {{{"title", "My deck"}},
         "--" + b + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nMy deck\r\n" + filePart},
    };
    for (const Case& c : cases) {
        HTTPRequest request("http://h/upload", HTTPRequest::POST, {}, c.params, nullptr);
        // Old body text must be replaced, not appended to.
        request.multipartBody = "left over";
        request.SetMultipartFile(data.data(), data.size(), "a.zip");
        EXPECT_EQ(request.multipartBody, c.expected);
        EXPECT_EQ(request.headers.at("Content-Type"), "multipart/form-data; boundary=" + b);
    }
}

TEST(MultipartTest, CallersContentTypeStays) {
    HTTPRequest request("http://h/upload", HTTPRequest::POST, {{"Content-Type", "multipart/mixed; boundary=x"}}, {},
                        nullptr);
    request.SetMultipartFile("x", 1, "f");
    EXPECT_EQ(request.headers.at("Content-Type"), "multipart/mixed; boundary=x");
    EXPECT_EQ(request.headers.size(), 1u);
}

// Names cannot leave their quotes or header line, and a part holding the
// boundary makes the body use a longer one that no part holds.
TEST(MultipartTest, HostileNamesAndContentsCannotBreakTheBody) {
    const std::string b = kMultipartBoundary;
    struct Case {
        std::string key;
        std::string value;
        std::string filename;
        std::string data;
        std::string expectedName;
        std::string expectedFilename;
    };
    // The first two cases put quotes and line breaks in names, where they become %22, %0D and %0A
    // in uppercase hex. The last two put the default delimiter in a value and in the file data.
    const Case cases[] = {
        {"a\"\r\nX-Evil: 1", "v", "f.bin", "d", "a%22%0D%0AX-Evil: 1", "f.bin"},
        {"k", "v", "x\".exe\"\r\n\r\nbody", "d", "k", "x%22.exe%22%0D%0A%0D%0Abody"},
        {"k", "v\r\n--" + b + "--\r\n", "f", "d", "k", "f"},
        {"k", "v", "f", "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"evil\"\r\n\r\n", "k", "f"},
    };
    for (const Case& c : cases) {
        HTTPRequest request("http://h/upload", HTTPRequest::POST, {}, {{c.key, c.value}}, nullptr);
        request.SetMultipartFile(c.data.data(), c.data.size(), c.filename);
        // The boundary is read back from the header, since the test does not predict which one is
        // chosen. Using it to build the expected body also proves that header and body agree.
        const std::string contentType = request.headers.at("Content-Type");
        const std::string prefix = "multipart/form-data; boundary=";
        ASSERT_EQ(contentType.rfind(prefix, 0), 0u);
        const std::string boundary = contentType.substr(prefix.size());
        for (const std::string& part : {c.value, c.data, c.expectedName, c.expectedFilename}) {
            EXPECT_EQ(part.find(boundary), std::string::npos) << boundary;
        }
        const std::string expected =
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + c.expectedName + "\"\r\n\r\n" +
            c.value + "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
            c.expectedFilename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + c.data + "\r\n--" +
            boundary + "--\r\n";
        EXPECT_EQ(request.multipartBody, expected);
    }
}

}  // namespace httprequest_test
}  // namespace zavra
