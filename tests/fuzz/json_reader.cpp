// The JSON reader of the server client (acl::json): any bytes parse or are refused; a tree
// that was read serialises to text that reads back to the same tree, and the look-ups the
// calls make answer without fault.
#include "platform/net/acl.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    acl::json tree;
    if (!tree.update(fuzz::Bytes(data, size))) {
        fuzz::Check(!tree.valid() && tree.to_string().empty(), "a refused text leaves no tree");
        return 0;
    }
    const std::string text = tree.to_string();
    acl::json again;
    fuzz::Check(again.update(text), "the serialised tree reads back");
    fuzz::Check(again.to_string() == text, "the serialised tree reads back unchanged");
    for (const char* name : {"resultCode", "resultMsg", "data", "id", "userName"}) {
        if (const acl::json_node* node = tree.first_element(name)) {
            (void)node->get_text();
            (void)node->get_int64();
            (void)node->to_string();
        }
    }
    for (const char* path : {"data/sid", "data/rtmpPublishUrl", "data/id", "data/status"})
        if (const acl::json_node* node = tree.first_element_by_path(path))
            (void)node->get_text();
    return 0;
}
