#include "platform/linux/CurlRequestSender.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "foundation/FileAccess.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Path.h"
#include "foundation/StringUtils.h"

namespace zavra::platform {

namespace {

// No HTTP status at all: a made-up code that no server sends, so that a
// connection that never answered is not taken for a refusal (401).
constexpr int kNoResponseStatus = kNoReplyStatus;
constexpr int kRequestFailedStatus = 500;
constexpr const char* kWebProtocols = "http,https";
// A request that starts encrypted stays encrypted through its redirects.
constexpr const char* kSecureProtocols = "https";
// Longest wait of the transfer thread when nothing happens; new requests and
// shutdown wake it at once.
constexpr int kIdlePollMs = 1000;

// A name's addresses serve this long before it is looked up again (as long
// as libcurl keeps its own answers).
constexpr auto kAddressLifetime = std::chrono::seconds(60);
// Look-ups of names run at once; the threads start when a name first needs one.
constexpr int kResolverThreads = 4;

bool IsSuccessStatus(long status) { return status >= 200 && status <= 299; }

// The distinct addresses a connection to host:port may go to, as numeric
// text, in the resolver's order. `numericOnly` takes only a host written as
// an address, which never waits on a name server.
std::vector<std::string> LookUp(const std::string& host, const std::string& port, bool numericOnly) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST | AI_NUMERICSERV : AI_NUMERICSERV | AI_IDN;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        return addresses;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.emplace_back(text);
        }
    }
    ::freeaddrinfo(found);
    return addresses;
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header names and values go on their own line of the request: nothing may
// end that line early or start another one.
bool IsSafeHeader(const std::string& name, const std::string& value) {
    if (name.empty() || name.find_first_of(":\r\n" + std::string(1, '\0')) != std::string::npos) {
        return false;
    }
    return value.find_first_of("\r\n" + std::string(1, '\0')) == std::string::npos;
}

// The header lines of a request: the form headers of a plain POST, then the
// request's own, which replace any of the same name.
std::vector<std::pair<std::string, std::string>> HeaderLines(const HTTPRequest& request, size_t formLength,
                                                             bool isForm) {
    std::vector<std::pair<std::string, std::string>> lines;
    if (isForm) {
        lines.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        lines.emplace_back("Content-Length", std::to_string(formLength));
    }
    // curl would otherwise hold back larger bodies waiting for a 100 answer.
    lines.emplace_back("Expect", "");
    for (const auto& header : request.headers) {
        const std::string name = ToLower(header.first);
        std::erase_if(lines, [&](const auto& line) { return ToLower(line.first) == name; });
        lines.emplace_back(header.first, header.second);
    }
    return lines;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && ToLower(text.substr(0, prefix.size())) == prefix;
}

// The boundary a multipart body opens with ("--B\r\n"), or empty.
std::string OpeningBoundary(const std::string& body) {
    const size_t end = body.find("\r\n");
    if (body.compare(0, 2, "--") != 0 || end == std::string::npos || end <= 2) {
        return {};
    }
    return body.substr(2, end - 2);
}

// A multipart content type naming the body's own boundary: whatever boundary
// parameter the caller wrote is replaced, the other parameters stay.
std::string WithBodyBoundary(const std::string& contentType, const std::string& boundary) {
    std::string result;
    size_t begin = 0;
    while (begin <= contentType.size()) {
        size_t end = contentType.find(';', begin);
        if (end == std::string::npos) {
            end = contentType.size();
        }
        std::string part = Trim(contentType.substr(begin, end - begin));
        if (!part.empty() && !StartsWithNoCase(part, "boundary=")) {
            result += (result.empty() ? "" : "; ") + part;
        }
        begin = end + 1;
    }
    return result + "; boundary=" + boundary;
}

// A caller may name the multipart type itself, but its boundary is always
// the one the body was built with; other content types are the caller's.
void MatchMultipartBoundary(std::vector<std::pair<std::string, std::string>>& lines, const std::string& body) {
    const std::string boundary = OpeningBoundary(body);
    if (boundary.empty()) {
        return;
    }
    for (auto& [name, value] : lines) {
        if (ToLower(name) == "content-type" && StartsWithNoCase(Trim(value), "multipart/")) {
            value = WithBodyBoundary(value, boundary);
        }
    }
}

// A short name, whatever the target's length: the file system's limit on one
// name is for the target alone.
std::string NextTemporaryName() {
    static std::atomic<unsigned> counter{0};
    return ".zavra-part-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// The folder part and name of a download path without a folder to stay
// inside: the parent folder as it is named.
bool SplitParent(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

// Looks names up on threads of its own, keeps the answers for a while, and
// wakes the transfer thread when one arrives.
struct CurlRequestSender::Resolver : std::enable_shared_from_this<Resolver> {
    struct Answer {
        std::vector<std::string> addresses;
        std::chrono::steady_clock::time_point at;
    };

    // The addresses of host:port when a fresh answer is at hand; otherwise
    // none, and a look-up is under way.
    std::optional<std::vector<std::string>> Addresses(const std::string& host, const std::string& port) {
        const std::string key = host + " " + port;
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex);
        const auto found = answers.find(key);
        if (found != answers.end() && now - found->second.at < kAddressLifetime) {
            return found->second.addresses;
        }
        if (asked.insert(key).second) {
            lookups.emplace_back(host, port);
            if (threads < kResolverThreads && threads < static_cast<int>(asked.size())) {
                ++threads;
                // A look-up cannot be cut short: the thread keeps the resolver
                // alive until its answer came, whatever became of the sender.
                std::thread([self = shared_from_this()] { self->Work(); }).detach();
            }
            work.notify_one();
        }
        return std::nullopt;
    }

    void Stop() {
        std::lock_guard lock(mutex);
        stopping = true;
        wake = nullptr;
        work.notify_all();
    }

    void Work() {
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [this] { return stopping || !lookups.empty(); });
            if (stopping) {
                return;
            }
            const auto [host, port] = lookups.front();
            lookups.pop_front();
            lock.unlock();
            std::vector<std::string> addresses = LookUp(host, port, false);
            lock.lock();
            const auto now = std::chrono::steady_clock::now();
            std::erase_if(answers, [&](const auto& entry) { return now - entry.second.at >= kAddressLifetime; });
            const std::string key = host + " " + port;
            answers[key] = {std::move(addresses), now};
            asked.erase(key);
            if (wake) {
                wake();
            }
        }
    }

    std::mutex mutex;
    std::condition_variable work;
    std::deque<std::pair<std::string, std::string>> lookups;  // host, port
    std::set<std::string> asked;                             // queued or being looked up
    std::map<std::string, Answer> answers;
    std::function<void()> wake;  // cleared when the sender goes
    int threads = 0;
    bool stopping = false;
};

struct CurlRequestSender::Transfer {
    ~Transfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(pins);
        curl_slist_free_all(headers);
        DiscardFile();
        if (folderFd >= 0) {
            ::close(folderFd);
        }
    }

    void DiscardFile() {
        CloseFile();
        if (!temporaryPath.empty()) {
            ::unlinkat(folderFd, temporaryName.c_str(), 0);
            temporaryPath.clear();
        }
    }

    bool CloseFile() {
        if (fd < 0) {
            return true;
        }
        const bool closed = ::close(fd) == 0;
        fd = -1;
        return closed;
    }

    // Opens the target's folder: from the folder it must stay inside, one
    // component at a time, when the request names one; else by its name,
    // making the folders first.
    bool OpenFolder() {
        if (folderFd >= 0) {
            return true;
        }
        std::string folder;
        if (!downloadInside.empty()) {
            if (!SplitBelow(downloadInside, downloadPath, folder, targetName)) {
                fileError = StringFormat("%s is not inside %s", downloadPath, downloadInside);
                return false;
            }
            GetFileSystem().MakeDirectories(Path(PathRoot::None, downloadInside));
            folderFd = OpenFolderInside(downloadInside, folder, true, fileError);
            return folderFd >= 0;
        }
        if (!SplitParent(downloadPath, folder, targetName)) {
            fileError = StringFormat("%s names no file in a folder", downloadPath);
            return false;
        }
        GetFileSystem().MakeParentDirectories(Path(PathRoot::None, downloadPath));
        folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) {
            fileError = StringFormat("cannot open the folder of %s: %s", downloadPath, std::strerror(errno));
        }
        return folderFd >= 0;
    }

    // Opens the temporary file beside the target.
    bool OpenFile() {
        if (!OpenFolder()) {
            return false;
        }
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            const std::string name = NextTemporaryName();
            fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                temporaryName = name;
                temporaryPath = downloadPath + " (" + name + ")";
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (fd < 0) {
            fileError = StringFormat("cannot create a file beside %s: %s", downloadPath, std::strerror(errno));
        }
        return fd >= 0;
    }

    // Moves the complete temporary file onto the target.
    bool MoveIntoPlace() {
        if (::renameat(folderFd, temporaryName.c_str(), folderFd, targetName.c_str()) != 0) {
            fileError = StringFormat("cannot move the reply onto %s: %s", downloadPath, std::strerror(errno));
            return false;
        }
        temporaryPath.clear();
        return true;
    }

    bool WriteAll(const char* data, size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                fileError = StringFormat("cannot write %s: %s", temporaryPath, std::strerror(errno));
                return false;
            }
            data += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }

    // Which of the two time rules cut a timed-out transfer: each cuts at its
    // limit, counted by libcurl (on its own clock) from a moment a little
    // after `started`, so the first limit that the time taken reaches is the
    // one. Neither is a connection that was never made (libcurl's own words
    // say so).
    enum class Cut { Deadline, Stall, Neither };
    Cut CutBy() const {
        constexpr int64_t kSlackMs = 250;
        curl_off_t totalUs = 0;
        curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &totalUs);
        const int64_t tookMs =
            std::max<int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count(),
                totalUs / 1000) +
            kSlackMs;
        curl_off_t connectedAfter = 0;
        const bool connected =
            curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectedAfter) == CURLE_OK && connectedAfter > 0;
        const int64_t stallMs = int64_t{stallSeconds} * 1000;
        const bool deadlineReached = deadlineMs > 0 && tookMs >= deadlineMs;
        const bool stallReached = connected && stallSeconds > 0 && tookMs >= stallMs;
        if (deadlineReached && (!stallReached || deadlineMs <= stallMs)) {
            return Cut::Deadline;
        }
        return stallReached ? Cut::Stall : Cut::Neither;
    }

    long ResponseCode() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    static size_t OnData(char* data, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const size_t total = size * count;
        transfer.received += static_cast<int64_t>(total);
        if (transfer.received > transfer.maxBytes) {
            transfer.tooLarge = true;
            return 0;
        }
        if (transfer.sharedBytesLeft &&
            transfer.sharedBytesLeft->fetch_sub(static_cast<int64_t>(total)) < static_cast<int64_t>(total)) {
            transfer.sharedSpent = true;
            return 0;
        }
        if (transfer.downloadPath.empty()) {
            transfer.body.insert(transfer.body.end(), data, data + total);
            return total;
        }
        // Only the body of a successful reply is worth a file.
        if (!IsSuccessStatus(transfer.ResponseCode())) {
            return total;
        }
        if (transfer.fd < 0 && !transfer.OpenFile()) {
            return 0;
        }
        return transfer.WriteAll(data, total) ? total : 0;
    }

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;
    std::string postBody;
    HTTPRequest::Callback callback;
    std::string downloadPath;
    std::string downloadInside;
    // Set while the temporary file exists: its name in the target's folder,
    // and the two together for messages.
    std::string temporaryPath;
    std::string temporaryName;
    // The target's name in its folder (folderFd).
    std::string targetName;
    // The server the request goes to, and the addresses (or, for a name
    // that cannot be looked up, the name) whose share of the slots it takes
    // once `resolved`.
    std::string host;
    std::string port;
    bool resolved = false;
    std::vector<std::string> charges;
    // The addresses libcurl may connect to for a name.
    curl_slist* pins = nullptr;
    std::shared_ptr<std::atomic<int64_t>> sharedBytesLeft;
    int64_t deadlineMs = 0;
    long stallSeconds = 0;
    // When the transfer went to libcurl: its deadline counts from there.
    std::chrono::steady_clock::time_point started;
    int folderFd = -1;
    int fd = -1;
    std::vector<char> body;
    int64_t received = 0;
    int64_t maxBytes = 0;
    bool tooLarge = false;
    bool sharedSpent = false;
    std::string fileError;
    char error[CURL_ERROR_SIZE] = {};
};

bool HostAndPort(const std::string& url, std::string& host, std::string& port) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return false;
    }
    char* hostText = nullptr;
    char* portText = nullptr;
    const bool read = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                      curl_url_get(parsed, CURLUPART_HOST, &hostText, 0) == CURLUE_OK &&
                      curl_url_get(parsed, CURLUPART_PORT, &portText, CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (read) {
        host = ToLower(hostText);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        port = portText;
    }
    curl_free(hostText);
    curl_free(portText);
    curl_url_cleanup(parsed);
    return read;
}

bool IsWebUrl(const std::string& url, std::string* reason) {
    auto refuse = [&](const char* why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return false;
    };
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            return refuse("the URL contains spaces or control characters");
        }
    }
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return refuse("out of memory");
    }
    char* scheme = nullptr;
    char* host = nullptr;
    const bool wellFormed = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                            curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    const std::string schemeText = scheme != nullptr ? ToLower(scheme) : "";
    const bool hasHost = host != nullptr && host[0] != '\0';
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(parsed);
    if (!wellFormed || !hasHost) {
        return refuse("the URL is not an absolute URL with a host");
    }
    if (schemeText != "http" && schemeText != "https") {
        return refuse("only http and https URLs are allowed");
    }
    return true;
}

const char* RedirectProtocols(const std::string& url) {
    return StartsWithNoCase(url, "https:") ? kSecureProtocols : kWebProtocols;
}

CurlRequestSender::CurlRequestSender(Deliver deliver, HttpClientOptions options)
    : deliver_(std::move(deliver)), options_(options), resolver_(std::make_shared<Resolver>()) {
    InitCurlOnce();
    multi_ = curl_multi_init();
    resolver_->wake = [multi = static_cast<CURLM*>(multi_)] { curl_multi_wakeup(multi); };
    thread_ = std::thread([this] { Run(); });
}

CurlRequestSender::~CurlRequestSender() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    thread_.join();
    resolver_->Stop();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlRequestSender::SetOptions(const HttpClientOptions& options) {
    std::lock_guard lock(mutex_);
    options_ = options;
}

void CurlRequestSender::Send(const HTTPRequest& request) {
    auto transfer = std::make_unique<Transfer>();
    transfer->callback = request.callback;
    transfer->downloadPath = request.downloadPath;
    transfer->downloadInside = request.downloadInside;
    transfer->sharedBytesLeft = request.sharedBytesLeft;
    transfer->deadlineMs = request.deadlineMs;
    transfer->url = request.url;
    if (request.method == HTTPRequest::GET && !request.params.empty()) {
        // A URL that already has a query gets the parameters added to it.
        transfer->url += (request.url.find('?') == std::string::npos ? "?" : "&") + EncodeQueryString(request.params);
    }
    if (request.method != HTTPRequest::GET && request.method != HTTPRequest::POST) {
        Fail(std::move(transfer), StringFormat("unknown method %i", static_cast<int>(request.method)));
        return;
    }
    std::string reason;
    if (!IsWebUrl(transfer->url, &reason)) {
        Fail(std::move(transfer), reason);
        return;
    }
    for (const auto& [name, value] : request.headers) {
        if (!IsSafeHeader(name, value)) {
            Fail(std::move(transfer), "a header name or value contains a line break, a colon or a zero byte");
            return;
        }
    }

    HttpClientOptions options;
    {
        std::lock_guard lock(mutex_);
        options = options_;
    }
    const bool isPost = request.method == HTTPRequest::POST;
    const bool isForm = isPost && request.multipartBody.empty();
    if (isPost) {
        transfer->postBody = isForm ? EncodeQueryString(request.params) : request.multipartBody;
    }
    std::vector<std::pair<std::string, std::string>> lines = HeaderLines(request, transfer->postBody.size(), isForm);
    if (isPost && !isForm) {
        MatchMultipartBoundary(lines, transfer->postBody);
    }
    for (const auto& [name, value] : lines) {
        // "Name;" sends an empty field; "Name:" would drop it.
        const std::string line = value.empty() && name != "Expect" ? name + ";" : name + ": " + value;
        transfer->headers = curl_slist_append(transfer->headers, line.c_str());
    }
    transfer->maxBytes = request.downloadPath.empty() ? options.maxMemoryBodyBytes : options.maxFileBytes;
    if (request.maxBytes > 0 && request.maxBytes < transfer->maxBytes) {
        transfer->maxBytes = request.maxBytes;
    }
    HostAndPort(transfer->url, transfer->host, transfer->port);
    // An address written out is known at once; a name waits for its look-up.
    transfer->charges = LookUp(transfer->host, transfer->port, true);
    transfer->resolved = !transfer->charges.empty();

    CURL* easy = curl_easy_init();
    transfer->easy = easy;
    if (easy == nullptr) {
        Fail(std::move(transfer), "cannot make a transfer");
        return;
    }
    curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kWebProtocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(transfer->url));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSeconds);
    transfer->stallSeconds = options.stallTimeoutSeconds;
    if (request.deadlineMs > 0) {
        // The slot is freed at the deadline, however slowly the bytes come.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.deadlineMs));
    }
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->maxBytes));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    if (isPost) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->postBody.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->postBody.c_str());
    }
    {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlRequestSender::Resolve(Transfer& transfer) {
    if (transfer.resolved) {
        return;
    }
    std::optional<std::vector<std::string>> addresses = resolver_->Addresses(transfer.host, transfer.port);
    if (!addresses) {
        return;
    }
    transfer.resolved = true;
    if (addresses->empty()) {
        // libcurl will say that the name is unknown; until then the name
        // stands for its server.
        transfer.charges = {"name " + transfer.host + " " + transfer.port};
        return;
    }
    transfer.charges = *addresses;
    // The slots taken are those of these addresses: libcurl connects to them
    // and to no address that a later answer might give.
    std::string pin = transfer.host + ":" + transfer.port + ":";
    for (size_t i = 0; i < addresses->size(); ++i) {
        const std::string& address = (*addresses)[i];
        pin += (i == 0 ? "" : ",") + (address.find(':') != std::string::npos ? "[" + address + "]" : address);
    }
    transfer.pins = curl_slist_append(nullptr, pin.c_str());
    curl_easy_setopt(transfer.easy, CURLOPT_RESOLVE, transfer.pins);
}

void CurlRequestSender::StartQueued() {
    std::lock_guard lock(mutex_);
    const auto perAddress = static_cast<ptrdiff_t>(std::max(1, options_.maxTransfersPerAddress));
    auto hasRoom = [&](const Transfer& transfer) {
        return std::all_of(transfer.charges.begin(), transfer.charges.end(), [&](const std::string& charge) {
            return std::count_if(active_.begin(), active_.end(), [&](const std::unique_ptr<Transfer>& running) {
                       return std::find(running->charges.begin(), running->charges.end(), charge) !=
                              running->charges.end();
                   }) < perAddress;
        });
    };
    // The queued transfers, in the order they were sent, whose addresses
    // are known and each have a free share.
    auto it = queued_.begin();
    while (it != queued_.end() && active_.size() < static_cast<size_t>(kMaxTransfers)) {
        Resolve(**it);
        if (!(*it)->resolved || !hasRoom(**it)) {
            ++it;
            continue;
        }
        (*it)->started = std::chrono::steady_clock::now();
        curl_multi_add_handle(static_cast<CURLM*>(multi_), (*it)->easy);
        active_.push_back(std::move(*it));
        it = queued_.erase(it);
    }
}

void CurlRequestSender::Run() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
        }
        StartQueued();
        int running = 0;
        curl_multi_perform(multi, &running);
        bool finished = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(multi, easy);
            for (auto it = active_.begin(); it != active_.end(); ++it) {
                if ((*it)->easy == easy) {
                    std::unique_ptr<Transfer> done = std::move(*it);
                    active_.erase(it);
                    Finish(*done, result);
                    break;
                }
            }
            finished = true;
        }
        if (!finished) {
            curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
        }
    }
    // Shutting down: nothing more goes out, and every request still gets its
    // one callback.
    for (std::unique_ptr<Transfer>& transfer : active_) {
        curl_multi_remove_handle(multi, transfer->easy);
        Fail(std::move(transfer), "the host shut down before the reply arrived");
    }
    active_.clear();
    std::deque<std::unique_ptr<Transfer>> queued;
    {
        std::lock_guard lock(mutex_);
        queued.swap(queued_);
    }
    for (std::unique_ptr<Transfer>& transfer : queued) {
        Fail(std::move(transfer), "the host shut down before the request was sent");
    }
}

void CurlRequestSender::Finish(Transfer& transfer, int result) {
    const long status = transfer.ResponseCode();
    if (result != CURLE_OK) {
        std::string reason = transfer.error[0] != '\0' ? transfer.error
                                                       : curl_easy_strerror(static_cast<CURLcode>(result));
        if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            reason = StringFormat("the reply is larger than %i bytes", transfer.maxBytes);
        } else if (transfer.sharedSpent) {
            reason = "the bytes allowed for this opening's downloads are spent";
        } else if (result == CURLE_OPERATION_TIMEDOUT && transfer.CutBy() == Transfer::Cut::Deadline) {
            reason = StringFormat("the reply did not end within %i ms", transfer.deadlineMs);
        } else if (result == CURLE_OPERATION_TIMEDOUT && transfer.CutBy() == Transfer::Cut::Stall) {
            reason = StringFormat("the reply stalled: less than 1 byte a second arrived for %li s",
                                  transfer.stallSeconds);
        } else if (!transfer.fileError.empty()) {
            reason = transfer.fileError;
        }
        HTTPResponse response(status == 0 ? kNoResponseStatus : kRequestFailedStatus, std::string());
        response.error = reason;
        if (status == 0) {
            Log(kLogError, kLogTagCore, StringFormat("HTTP request failed, response is nil: %s", reason));
        } else {
            Log(kLogError, kLogTagCore, StringFormat("HTTP request (%s) failed: %s", transfer.url, reason));
        }
        DeliverResponse(transfer, std::move(response));
        return;
    }
    if (transfer.downloadPath.empty()) {
        DeliverResponse(transfer, HTTPResponse(static_cast<int>(status), transfer.body.data(), transfer.body.size()));
        return;
    }
    if (!IsSuccessStatus(status)) {
        DeliverResponse(transfer, HTTPResponse(static_cast<int>(status), std::string()));
        return;
    }
    // An empty body still makes an (empty) file.
    bool saved = transfer.fd >= 0 || transfer.OpenFile();
    if (saved && !transfer.CloseFile()) {
        transfer.fileError = StringFormat("cannot write %s: %s", transfer.temporaryPath, std::strerror(errno));
        saved = false;
    }
    if (saved && !transfer.MoveIntoPlace()) {
        saved = false;
    }
    if (!saved) {
        Log(kLogError, kLogTagCore, StringFormat("HTTP request (%s) failed: %s", transfer.url, transfer.fileError));
        HTTPResponse response(kRequestFailedStatus, std::string());
        response.error = transfer.fileError;
        DeliverResponse(transfer, std::move(response));
        return;
    }
    DeliverResponse(transfer, HTTPResponse(static_cast<int>(status), transfer.downloadPath));
}

void CurlRequestSender::Fail(std::unique_ptr<Transfer> transfer, const std::string& reason) {
    Log(kLogError, kLogTagCore, StringFormat("HTTP request (%s) failed: %s", transfer->url, reason));
    HTTPResponse response(kRequestFailedStatus, std::string());
    response.error = reason;
    DeliverResponse(*transfer, std::move(response));
}

void CurlRequestSender::DeliverResponse(Transfer& transfer, HTTPResponse response) {
    // A partial file is gone before anyone hears of the failure.
    transfer.DiscardFile();
    deliver_([callback = std::move(transfer.callback), response = std::move(response)] {
        if (callback) {
            callback(response);
        }
    });
}

}  // namespace zavra::platform
