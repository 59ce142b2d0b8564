/*
 * Parses JSON text into a tree of json_node objects and answers lookups and compact text on that
 * tree. json::update drives nlohmann's SAX parser with json_tree_builder, which appends each value
 * to the innermost open object or array. The finished tree is owned by json::root_ through
 * unique_ptr children. first_element searches the whole tree, first_element_by_path steps through
 * object members only, and to_string writes each node back with its stored literal.
 */
#include "platform/net/acl.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace acl {

// Builds the tree from the parser's events so that numbers keep their literal text, which a
// parsed value would lose (1.50 would read back as 1.5). Nesting is bounded: the tree is walked
// and freed recursively, so a reply of a few hundred kilobytes of '[' would otherwise overflow
// the stack of whichever thread reads it.
class json_tree_builder : public nlohmann::json_sax<nlohmann::json> {
public:
    // Set by add for the top-level value; reset on a parse error or a depth refusal, so update
    // then sees an empty root.
    std::unique_ptr<json_node> root;

    bool null() override { return add(json_node::kind::null, {}); }
    bool boolean(bool value) override { return add(json_node::kind::boolean, value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return addInteger(value, std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override
    {
        json_node* node = add(json_node::kind::number, std::to_string(value));
        // Values above INT64_MAX keep only their literal, and get_int64 answers null for them.
        if (node && value <= static_cast<number_unsigned_t>(INT64_MAX)) {
            node->hasInt_ = true;
            node->int_ = static_cast<long long>(value);
        }
        return node != nullptr;
    }
    // The literal is stored as the parser read it, so a float has text but no integer value.
    bool number_float(number_float_t, const string_t& literal) override
    {
        return add(json_node::kind::number, literal) != nullptr;
    }
    bool string(string_t& value) override { return add(json_node::kind::string, value); }
    // Returning false stops the parse; JSON text carries no binary values.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(json_node::kind::object); }
    bool key(string_t& name) override
    {
        // Held until the next value is added, which takes it as its name.
        pendingKey_ = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json_node::kind::array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        root.reset();
        return false;
    }

private:
    json_node* add(json_node::kind kind, std::string text)
    {
        auto node = std::make_unique<json_node>();
        node->kind_ = kind;
        node->text_ = std::move(text);
        json_node* raw = node.get();
        // With nothing open, the value is the top-level one, which may also be a scalar such as
        // 42.
        if (open_.empty()) {
            root = std::move(node);
        } else {
            json_node* parent = open_.back();
            // Only object members are named; array elements keep an empty name. The key is cleared
            // in both cases so it cannot pass on to a later value.
            if (parent->kind_ == json_node::kind::object)
                raw->name_ = std::move(pendingKey_);
            pendingKey_.clear();
            parent->children_.push_back(std::move(node));
        }
        return raw;
    }
    bool addInteger(long long value, std::string literal)
    {
        // add never answers null, so the node is used without a check.
        json_node* node = add(json_node::kind::number, std::move(literal));
        node->hasInt_ = true;
        node->int_ = value;
        return true;
    }
    bool open(json_node::kind kind)
    {
        // open_ holds one entry per unclosed container, so 512 nested containers are accepted and
        // the 513th makes the parse fail.
        if (open_.size() >= kMaxDepth) {
            root.reset();
            return false;
        }
        // The container is added to its parent before it becomes the innermost open one.
        open_.push_back(add(kind, {}));
        return true;
    }
    bool close()
    {
        // The parser reports only balanced ends, so there is always an open container to pop.
        open_.pop_back();
        return true;
    }

    static constexpr std::size_t kMaxDepth = 512;

    std::vector<json_node*> open_;
    std::string pendingKey_;
};

namespace {

std::string Quoted(const std::string& text)
{
    // Written with ensure_ascii off, and with invalid UTF-8 replaced instead of raising an
    // exception.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

json_node* FindFirst(const json_node& node, const std::string& name)
{
    // Each child is tested before its own descendants and before the siblings after it, which
    // gives document order. The node passed in is not tested itself.
    for (const auto& child : node.children()) {
        if (child->tag_name() == name)
            return child.get();
        if (json_node* found = FindFirst(*child, name))
            return found;
    }
    return nullptr;
}

} // namespace

std::string json_node::to_string() const
{
    switch (kind_) {
    case kind::object:
    case kind::array: {
        const bool isObject = kind_ == kind::object;
        std::string out(1, isObject ? '{' : '[');
        for (size_t i = 0; i < children_.size(); ++i) {
            if (i > 0)
                out += ',';
            if (isObject)
                out += Quoted(children_[i]->name_) + ':';
            out += children_[i]->to_string();
        }
        out += isObject ? '}' : ']';
        return out;
    }
    case kind::string:
        return Quoted(text_);
    case kind::null:
        return "null";
    default:
        return text_;
    }
}

bool json::update(const std::string& text)
{
    json_tree_builder builder;
    // The last argument makes any trailing text after the value a failure.
    const bool ok = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true);
    root_ = ok ? std::move(builder.root) : nullptr;
    return root_ != nullptr;
}

json_node* json::first_element(const std::string& name) const { return root_ ? FindFirst(*root_, name) : nullptr; }

json_node* json::first_element_by_path(const std::string& path) const
{
    const json_node* node = root_.get();
    size_t start = 0;
    while (node) {
        const auto slash = path.find('/', start);
        // A path of "a/b" gives "a" first and then "b"; a trailing slash leaves an empty last
        // name.
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const json_node* next = nullptr;
        // A step into an array or a scalar finds nothing, and the walk ends with null.
        if (node->type() == json_node::kind::object) {
            for (const auto& child : node->children()) {
                if (child->tag_name() == name) {
                    next = child.get();
                    break;
                }
            }
        }
        // Only the last segment's result is returned, null when it was not found.
        if (slash == std::string::npos)
            return const_cast<json_node*>(next);
        node = next;
        start = slash + 1;
    }
    return nullptr;
}

std::string json::to_string() const { return root_ ? root_->to_string() : std::string(); }

} // namespace acl
