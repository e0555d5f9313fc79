#include "lsp/server.h"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lsp/edits.h"
#include "lsp/message.h"
#include "lsp/positions.h"
#include "lsp/transport.h"
#include "orvalt/format.h"
#include "orvalt/statements.h"
#include "project_file.h"

namespace orvalt::cli::lsp {
namespace {

using nlohmann::json;

// Error codes of JSON-RPC and of the protocol.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestFailed = -32803;
constexpr int kRequestCancelled = -32800;

// What a client or a FormattingOptions names explicitly; the rest comes
// from the project file, then from the tool's defaults.
struct Settings {
    std::optional<orvalt::Layout> layout;
    std::optional<int> width;
    std::optional<orvalt::Dialect> dialect;
    std::optional<orvalt::LineEnd> lineEnd;

    // Takes the keys `object` holds; false with `error` for a bad value.
    bool take(const json &object, std::string &error) {
        if (!object.is_object()) return true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const json &v = it.value();
            const std::string &key = it.key();
            if (v.is_null()) continue;
            if (key == "layout") {
                std::optional<orvalt::Layout> l;
                if (v.is_string()) l = orvalt::layoutNamed(v.get<std::string>());
                if (!l) return bad(error, key, "modern or classic");
                layout = l;
            } else if (key == "width") {
                if (!v.is_number_integer() || v.get<std::int64_t>() < 1 ||
                    v.get<std::int64_t>() > std::numeric_limits<int>::max())
                    return bad(error, key, "a whole number from 1 on");
                width = v.get<int>();
            } else if (key == "dialect") {
                std::optional<orvalt::Dialect> d;
                if (v.is_string()) d = orvalt::dialectNamed(v.get<std::string>());
                if (!d) return bad(error, key, std::string(orvalt::kDialectNames));
                dialect = d;
            } else if (key == "lineEnd" || key == "line-end") {
                if (v == "lf") {
                    lineEnd = orvalt::LineEnd::kLf;
                } else if (v == "crlf") {
                    lineEnd = orvalt::LineEnd::kCrLf;
                } else {
                    return bad(error, key, "lf or crlf");
                }
            }
            // FormattingOptions' own keys (tabSize, insertSpaces...) say
            // nothing the layout takes: it aligns with spaces to columns of
            // its own, and ends a text with one line end as the tool does.
        }
        return true;
    }

    static bool bad(std::string &error, const std::string &key, const std::string &known) {
        error = "bad value for '" + key + "': needs " + known;
        return false;
    }
};

struct Document {
    std::string text;
    std::int64_t version = 0;
    std::string path;  // the local file, for its project file; may be empty
    bool diagnosed = false;
};

// One message the reader took in, for the worker.
struct Incoming {
    json message;
    bool malformed = false;
    bool end = false;
};

std::string pathOfUri(const std::string &uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.compare(0, kScheme.size(), kScheme) != 0) return {};
    std::string path;
    for (std::size_t i = kScheme.size(); i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

class Server {
  public:
    int run() {
        // The reader ends where this loop does: at "exit", after which it
        // reads no more, and at the end of the input. It is joined, so that
        // no thread of it still runs while the process ends (a leak check
        // at exit, for one, cannot stop a thread that is ending).
        std::thread reader([this] { readAll(); });
        const int status = serve();
        reader.join();
        return status;
    }

  private:
    int serve() {
        for (;;) {
            Incoming in = pop();
            if (in.end) return shutdown_ ? 0 : 1;
            if (in.malformed) {
                respondError(nullptr, kParseError, "the message is not JSON");
                continue;
            }
            if (!dispatch(in.message)) return shutdown_ ? 0 : 1;
        }
    }

    void readAll() {
        MessageReader reader;
        for (;;) {
            std::optional<std::string> body = transport_.read();
            Incoming in;
            if (!body) {
                // The client is gone, or cannot be followed: a formatting
                // already started is not waited for.
                if (!exitAsked_) std::_Exit(shutdown_ ? 0 : 1);
                in.end = true;
                push(std::move(in));
                return;
            }
            std::optional<json> message = reader.read(*body);
            body.reset();  // a document's text lives on in the message alone
            if (!message) {
                in.malformed = true;
            } else {
                in.message = std::move(*message);
            }
            if (in.message.is_object() && in.message.value("method", "") == "$/cancelRequest") {
                const json *params = find(in.message, "params");
                if (params != nullptr && params->contains("id")) {
                    std::lock_guard lock(mutex_);
                    cancelled_.insert((*params)["id"].dump());
                }
                continue;
            } else if (in.message.is_object() && in.message.value("method", "") == "exit") {
                exitAsked_ = true;
            }
            push(std::move(in));
            if (exitAsked_) return;
        }
    }

    void push(Incoming in) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(in));
        ready_.notify_one();
    }

    Incoming pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        Incoming in = std::move(queue_.front());
        queue_.pop_front();
        return in;
    }

    // Takes the request's cancellation, when one came for it.
    bool takeCancelled(const json &id) {
        std::lock_guard lock(mutex_);
        return cancelled_.erase(id.dump()) > 0;
    }

    static const json *find(const json &object, const char *key) {
        if (!object.is_object()) return nullptr;
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }
    static json *find(json &object, const char *key) {
        return const_cast<json *>(find(std::as_const(object), key));
    }

    // The string `value` holds, taken out of a message that is done with
    // it: a document's text of megabytes is never copied.
    static std::string take(json &value) {
        if (!value.is_string()) return value.get<std::string>();  // throws as it did
        return std::move(value.get_ref<std::string &>());
    }

    void send(const json &message) {
        if (!transport_.write({message.dump(-1, ' ', false, json::error_handler_t::replace)}))
            std::_Exit(1);  // nobody reads what we write any more
    }
    void respond(const json &id, json result) {
        send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
    }
    // A result already in JSON text.
    void respondRaw(const json &id, const std::vector<std::string_view> &result) {
        const std::string head = "{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"result\":";
        std::vector<std::string_view> parts{head};
        parts.insert(parts.end(), result.begin(), result.end());
        parts.emplace_back("}");
        if (!transport_.write(parts)) std::_Exit(1);
    }
    void respondError(const json &id, int code, const std::string &message) {
        send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
    }
    void notify(const char *method, json params) {
        send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    }

    // False when the server is to stop.
    bool dispatch(json &message) {
        const json *method = find(message, "method");
        const json *id = find(message, "id");
        if (method == nullptr || !method->is_string()) {
            // A response to a request of ours (we send none) or nonsense.
            if (id != nullptr && find(message, "result") == nullptr &&
                find(message, "error") == nullptr)
                respondError(*id, kInvalidRequest, "a request needs a method");
            return true;
        }
        const std::string name = method->get<std::string>();
        json none = json::object();
        json *found = find(message, "params");
        json &params = found != nullptr ? *found : none;
        if (name == "exit") return false;
        if (id == nullptr) {
            try {
                if (initialized_ && !shutdown_) notification(name, params);
            } catch (const std::exception &e) {
                logWarning(name + ": " + e.what());
            }
            return true;
        }
        if (takeCancelled(*id)) {
            respondError(*id, kRequestCancelled, "cancelled");
            return true;
        }
        if (name == "initialize") {
            respond(*id, initialize(params));
            initialized_ = true;
            return true;
        }
        if (!initialized_) {
            respondError(*id, kServerNotInitialized, "initialize comes first");
            return true;
        }
        if (shutdown_) {
            respondError(*id, kInvalidRequest, "the server is shutting down");
            return true;
        }
        if (name == "shutdown") {
            shutdown_ = true;
            respond(*id, nullptr);
            return true;
        }
        try {
            request(*id, name, params);
        } catch (const json::exception &e) {
            respondError(*id, kInvalidParams, e.what());
        } catch (const std::invalid_argument &e) {
            respondError(*id, kInvalidParams, e.what());
        }
        return true;
    }

    json initialize(const json &params) {
        // UTF-8 when the client offers it: no counting of UTF-16 units.
        const json *general = nullptr;
        if (const json *caps = find(params, "capabilities")) general = find(*caps, "general");
        if (const json *offered = general ? find(*general, "positionEncodings") : nullptr) {
            if (offered->is_array())
                for (const json &e : *offered)
                    if (e == "utf-8") encoding_ = Encoding::kUtf8;
        }
        if (const json *options = find(params, "initializationOptions")) {
            std::string error;
            if (!client_.take(*options, error)) logWarning(error);
        }
        return {{"capabilities",
                 {{"positionEncoding", encoding_ == Encoding::kUtf8 ? "utf-8" : "utf-16"},
                  {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
                  {"documentFormattingProvider", true},
                  {"documentRangeFormattingProvider", {{"rangesSupport", true}}}}},
                {"serverInfo", {{"name", "orvalt"}, {"version", ORVALT_VERSION}}}};
    }

    void logWarning(const std::string &text) {
        notify("window/logMessage", {{"type", 2}, {"message", "orvalt: " + text}});
    }

    void notification(const std::string &name, json &params) {
        if (name == "textDocument/didOpen") {
            json &doc = params.at("textDocument");
            const std::string uri = doc.at("uri").get<std::string>();
            Document &d = documents_[uri];
            d.text = take(doc.at("text"));
            d.version = doc.value("version", 0);
            d.path = pathOfUri(uri);
        } else if (name == "textDocument/didChange") {
            const json &doc = params.at("textDocument");
            auto it = documents_.find(doc.at("uri").get<std::string>());
            if (it == documents_.end()) return;
            Document &d = it->second;
            // Whole texts as we ask for; a client that sends ranges anyway
            // gets them applied in order.
            for (json &change : params.at("contentChanges")) {
                const json *range = find(change, "range");
                std::string text = take(change.at("text"));
                if (range == nullptr) {
                    d.text = std::move(text);
                    continue;
                }
                const LineIndex index(d.text);
                const std::int64_t begin = index.offset(positionOf(range->at("start")), encoding_);
                const std::int64_t end =
                    std::max(begin, index.offset(positionOf(range->at("end")), encoding_));
                d.text.replace(static_cast<std::size_t>(begin),
                               static_cast<std::size_t>(end - begin), text);
            }
            d.version = doc.value("version", d.version);
        } else if (name == "textDocument/didClose") {
            documents_.erase(params.at("textDocument").at("uri").get<std::string>());
        } else if (name == "workspace/didChangeConfiguration") {
            if (const json *settings = find(params, "settings")) {
                const json *ours = find(*settings, "orvalt");
                Settings fresh;
                std::string error;
                if (!fresh.take(ours != nullptr ? *ours : *settings, error))
                    logWarning(error);
                else
                    client_ = fresh;
            }
        }
        // Any other notification ($/setTrace, initialized...) needs nothing.
    }

    static Position positionOf(const json &p) {
        return {p.at("line").get<std::int64_t>(), p.at("character").get<std::int64_t>()};
    }

    void request(const json &id, const std::string &name, const json &params) {
        const bool whole = name == "textDocument/formatting";
        const bool range = name == "textDocument/rangeFormatting";
        const bool ranges = name == "textDocument/rangesFormatting";
        if (!whole && !range && !ranges) {
            respondError(id, kMethodNotFound, "unknown method " + name);
            return;
        }
        const std::string uri = params.at("textDocument").at("uri").get<std::string>();
        auto it = documents_.find(uri);
        if (it == documents_.end()) {
            respondError(id, kRequestFailed, "no open document " + uri);
            return;
        }
        Document &d = it->second;
        std::vector<std::pair<std::int64_t, std::int64_t>> selected;
        if (!whole) {
            const LineIndex index(d.text);
            std::vector<json> list;
            if (range) list.push_back(params.at("range"));
            if (ranges)
                for (const json &r : params.at("ranges")) list.push_back(r);
            for (const json &r : list) {
                const std::int64_t b = index.offset(positionOf(r.at("start")), encoding_);
                const std::int64_t e = index.offset(positionOf(r.at("end")), encoding_);
                selected.emplace_back(std::min(b, e), std::max(b, e));
            }
        }
        Settings settings;
        std::string error;
        std::optional<ProjectSettings> project = projects_.forFile(d.path, error);
        if (!project) {
            respondError(id, kRequestFailed, error);
            return;
        }
        settings.layout = project->layout;
        settings.width = project->width;
        settings.dialect = project->dialect;
        settings.lineEnd = project->lineEnd;
        Settings given = client_;
        if (!given.take(params.value("options", json::object()), error)) {
            respondError(id, kInvalidParams, error);
            return;
        }
        if (given.layout) settings.layout = given.layout;
        if (given.width) settings.width = given.width;
        if (given.dialect) settings.dialect = given.dialect;
        if (given.lineEnd) settings.lineEnd = given.lineEnd;
        TextEdits edits = format(uri, d, settings, whole ? nullptr : &selected);
        // A cancellation that came while it was formatted still counts.
        if (takeCancelled(id)) {
            respondError(id, kRequestCancelled, "cancelled");
            return;
        }
        respondRaw(id, edits.json());
    }

    // The edits that lay out the document, or those of the statements that
    // `selected` touches; statements that cannot be formatted get none and
    // a diagnostic.
    TextEdits format(const std::string &uri, Document &d, const Settings &s,
                     const std::vector<std::pair<std::int64_t, std::int64_t>> *selected) {
        orvalt::Options o;
        o.layout = s.layout.value_or(orvalt::Layout::kModern);
        o.width = s.width.value_or(orvalt::kDefaultWidth);
        o.dialect = s.dialect.value_or(orvalt::Dialect::kStandard);
        // As the tool: the document's own line ends unless told otherwise.
        o.lineEnd = s.lineEnd.value_or(orvalt::lineEndOf(d.text, orvalt::LineEnd::kLf));
        o.capacity = std::int64_t{16} << 20;
        const std::string_view lineEnd = o.lineEnd == orvalt::LineEnd::kCrLf ? "\r\n" : "\n";

        // Where the statements lie: for a selection, and for the classic
        // layout, which takes one a call.
        std::vector<orvalt::StatementSpan> spans;
        if (selected != nullptr || o.layout == orvalt::Layout::kClassic)
            spans = orvalt::statementSpans(d.text, o.dialect);
        json diagnostics = json::array();
        std::string after;
        if (o.layout == orvalt::Layout::kModern) {
            orvalt::Result r = orvalt::format(d.text, o);
            if (r.code == orvalt::Code::kFormatted) {
                after = std::move(r.text);
                if (!after.empty()) after += lineEnd;
            } else {
                after = d.text;
                diagnose(diagnostics, d.text, 0, static_cast<std::int64_t>(d.text.size()),
                         r.reports);
            }
        } else {
            // The classic layout takes one statement a call: each is laid out
            // on its own, the text between them stays as it is.
            std::int64_t done = 0;
            for (const orvalt::StatementSpan &span : spans) {
                after.append(d.text, static_cast<std::size_t>(done),
                             static_cast<std::size_t>(span.begin - done));
                const std::string_view statement(d.text.data() + span.begin,
                                                 static_cast<std::size_t>(span.end - span.begin));
                orvalt::Result r = orvalt::format(statement, o);
                if (r.code == orvalt::Code::kFormatted) {
                    after += r.text;
                } else {
                    after += statement;
                    diagnose(diagnostics, d.text, span.begin, span.end, r.reports);
                }
                done = span.end;
            }
            after.append(d.text, static_cast<std::size_t>(done));
        }

        // A selection's edits are those inside the statements it touches.
        std::vector<orvalt::StatementSpan> touched;
        if (selected != nullptr)
            for (const orvalt::StatementSpan &span : spans)
                for (const auto &[b, e] : *selected)
                    if (b == e ? span.begin <= b && b <= span.end
                               : span.begin < e && b < span.end) {
                        touched.push_back(span);
                        break;
                    }
        std::function<bool(const Edit &)> keep;
        if (selected != nullptr)
            keep = [&touched](const Edit &edit) {
                return std::any_of(touched.begin(), touched.end(), [&](const auto &span) {
                    return edit.begin == edit.end
                               ? span.begin < edit.begin && edit.end < span.end
                               : span.begin <= edit.begin && edit.end <= span.end;
                });
            };
        TextEdits edits;
        std::int64_t at = 0;
        if (!edits.find(d.text, after, encoding_, keep, at)) {
            // Never an edit that would change more than whitespace.
            diagnose(diagnostics, d.text, at, at,
                     {"The formatted text differs in more than whitespace here; nothing was "
                      "changed."});
        }

        if (!diagnostics.empty() || d.diagnosed) {
            notify("textDocument/publishDiagnostics",
                   {{"uri", uri}, {"version", d.version}, {"diagnostics", diagnostics}});
            d.diagnosed = !diagnostics.empty();
        }
        return edits;
    }

    void diagnose(json &diagnostics, const std::string &text, std::int64_t begin, std::int64_t end,
                  const std::vector<std::string> &reports) {
        std::string message;
        for (const std::string &r : reports) {
            std::string line = r;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            for (char &c : line)
                if (c == '\r' || c == '\n') c = ' ';
            if (!message.empty()) message += ' ';
            message += line;
        }
        if (message.empty()) message = "This statement cannot be formatted.";
        PositionWalker walker(text, encoding_);
        const Position b = walker.at(begin);
        const Position e = walker.at(end);
        diagnostics.push_back({{"range",
                                {{"start", {{"line", b.line}, {"character", b.character}}},
                                 {"end", {{"line", e.line}, {"character", e.character}}}}},
                               {"severity", 2},
                               {"source", "orvalt"},
                               {"message", message}});
    }

    Transport transport_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Incoming> queue_;
    std::set<std::string> cancelled_;
    std::atomic<bool> exitAsked_{false};
    std::atomic<bool> shutdown_{false};
    bool initialized_ = false;
    Encoding encoding_ = Encoding::kUtf16;
    Settings client_;
    ProjectFiles projects_;
    std::map<std::string, Document> documents_;
};

}  // namespace

int serve() {
    // A client that closes its end makes write() fail, not the process die
    // before it can leave.
    ::signal(SIGPIPE, SIG_IGN);
#ifdef F_SETPIPE_SZ
    // Responses of megabytes pass in fewer turns of the two processes with
    // the largest pipe an unprivileged process may ask for; where the
    // output is no pipe, or the system says no, nothing changes.
    for (int fd : {0, 1}) ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
    Server server;
    return server.run();
}

}  // namespace orvalt::cli::lsp
