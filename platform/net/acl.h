#pragma once
// The small HTTP kit under the server client's request wrapper: a request object with its
// request header, and a JSON tree reader. Replies keep their document order; a number keeps the
// literal it was written with.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace acl {

// The kit's string type: narrow text (GBK where the server client says so).
using string = std::string;

class json_node {
public:
    enum class kind { object, array, string, number, boolean, null };

    const std::string& tag_name() const { return name_; } // member name; empty in arrays and at the root
    kind type() const { return kind_; }
    // A string's characters, a number's literal as written, "true" or "false"; empty for
    // objects, arrays and null.
    const char* get_text() const { return text_.c_str(); }
    // The value of an integer number; null for anything else (also for the string "1").
    const long long* get_int64() const { return hasInt_ ? &int_ : nullptr; }
    const std::vector<std::unique_ptr<json_node>>& children() const { return children_; }
    // This node's value as compact JSON text (numbers with their literals).
    std::string to_string() const;

private:
    friend class json_tree_builder;
    std::string name_;
    kind kind_ = kind::null;
    std::string text_;
    bool hasInt_ = false;
    long long int_ = 0;
    std::vector<std::unique_ptr<json_node>> children_;
};

class json {
public:
    json() = default;
    explicit json(const std::string& text) { update(text); }

    // Parses one JSON value; on failure the tree is empty and false is answered.
    bool update(const std::string& text);
    bool valid() const { return root_ != nullptr; }
    void reset() { root_.reset(); }

    // The first element of that name anywhere in the tree, in document (pre-) order; null when
    // there is none.
    json_node* first_element(const std::string& name) const;
    // The element at "a/b/c" below the top-level object: its member a, that one's member b ...
    json_node* first_element_by_path(const std::string& path) const;
    // The whole tree as compact JSON text; empty when there is no tree.
    std::string to_string() const;

private:
    std::unique_ptr<json_node> root_;
};

class http_header {
public:
    // The path, with an optional query part that is split into parameters.
    void set_url(const std::string& url);
    void set_content_type(const std::string& type) { add_entry("Content-Type", type, true); }
    // A query parameter; name and value are percent-encoded when the request is sent.
    void add_param(const std::string& name, const std::string& value);
    void add_entry(const std::string& name, const std::string& value, bool replace);
    void set_method(const std::string& method) { method_ = method; }

    const std::string& method() const { return method_; }
    const std::string& path() const { return path_; }
    const std::vector<std::pair<std::string, std::string>>& params() const { return params_; }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    // Path and encoded query as they go on the request line.
    std::string request_target() const;

private:
    std::string method_;
    std::string path_ = "/";
    std::vector<std::pair<std::string, std::string>> params_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

class http_request {
public:
    // addr: "host:port" (at most 63 characters). Time-outs in seconds; unzip accepts and
    // inflates gzip-compressed replies.
    http_request(const std::string& addr, int conn_timeout, int rw_timeout, bool unzip);

    void set_timeout(int conn_timeout, int rw_timeout);
    http_header& request_header() { return header_; }

    // Sends the request (GET when there is no body and no method was set, else POST or the
    // method set) and reads the reply. False when there is no reply; a value holding a line
    // break, a bad address or port 0 is refused without sending.
    bool request(const char* body, size_t length);
    int http_status() const { return status_; }
    // The reply header of that name; null when absent.
    const char* header_value(const char* name) const;
    // The reply body, converted from its charset to to_charset (only "UTF-8" is offered; null
    // leaves the bytes as they are), parsed into the tree.
    bool get_body(json& out, const char* to_charset);
    const std::string& last_error() const { return error_; }

private:
    std::string addr_;
    int connTimeout_;
    int rwTimeout_;
    bool unzip_;
    http_header header_;
    int status_ = -1;
    std::vector<std::pair<std::string, std::string>> replyHeaders_;
    std::string replyBody_;
    std::string error_;
};

} // namespace acl
